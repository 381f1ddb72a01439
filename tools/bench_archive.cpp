// Times Export's packing and Import's unpacking of a panel folder, interleaved round by
// round with the same work done plainly: every file read, compressed with zlib's one-call
// function and the bytes written once through a synced temporary file and a rename (the
// least a safe save does), and for unpacking every stream inflated and every file written.
// Wall time, so the disk's share shows. Run by hand:
//   bench_archive [rounds] [folder for the scratch files]
// Defaults: 7 rounds, in $TMPDIR (or /tmp). Three folders: a panel of 1 instrument, one of
// 200 instruments (their placement files and list), and one of 50 MB (four large pictures
// and many small files).
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "store/Archive.h"

namespace {

namespace fs = std::filesystem;
using bench::Series;

struct File {
  std::string name, bytes;
};

// Picture-like bytes: smooth rows with noise, so they compress somewhat, as photos do not
// and drawn backgrounds do.
std::string picture(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    out[i] = static_cast<char>((i / 3 % 256) + (random() % 16));
  return out;
}

std::string placementFile(int i) {
  return "[Position]\r\nMonitor=0\r\nX=" + std::to_string(i * 7 % 1920) +
         "\r\nY=" + std::to_string(i * 13 % 1080) +
         "\r\nIsLocked=False\r\n[Size]\r\nScaleSize=1\r\n";
}

std::string smallFile(int i) {
  std::string out = placementFile(i);
  while (out.size() < 1500 + static_cast<std::size_t>(i % 7) * 300)
    out += "Key" + std::to_string(out.size()) + "=" + std::to_string(i) + "\r\n";
  return out;
}

// A panel's own files and the placement files of its instruments.
std::vector<File> panelFiles(int instruments) {
  std::vector<File> files;
  std::string list;
  for (int i = 0; i < instruments; ++i) {
    list += "\"ASI\",\"" + std::to_string(47000 + i) +
            "\",\"Instruments_Brantic\\P@ASI.exe\",\"Y\",\"224.11.5.62\",\"45000\",\"1\",\"" +
            std::to_string(i + 1) + "\"\r\n";
    files.push_back({"P@ASI_" + std::to_string(i + 1) + ".ini", placementFile(i)});
  }
  files.push_back({"Bench.cfg", list});
  files.push_back(
      {"Bench.ini",
       "[Config]\r\nPanelName=Bench\r\nPanelBGImage=\r\nPanelBGColor=0\r\nShowBackground=1\r\n"
       "PanelMonitor=0\r\nNo_of_Screens=1\r\nScreen_0_Height=1080\r\nScreen_0_Width=1920\r\n"
       "ShowBezels=1\r\nEnableLighting=0\r\n"});
  files.push_back(
      {"Scrimlay.ini",
       "[Settings]\r\nType=0\r\nImageFileName=\r\nColor=clBlack\r\nFrameColor=clBlack\r\n"
       "Width=800\r\nHeight=600\r\n[Position]\r\nTop=0\r\nLeft=0\r\n"});
  return files;
}

std::vector<File> largeFiles() {
  std::vector<File> files;
  for (int i = 0; i < 4; ++i)
    files.push_back({"ScrimlayImage" + std::to_string(i) + ".bmp", picture(10 * 1000 * 1000, i)});
  std::size_t total = 40 * 1000 * 1000;
  for (int i = 0; total < 50 * 1000 * 1000; ++i) {
    files.push_back({"P@Gauge_" + std::to_string(i) + ".ini", smallFile(i)});
    total += files.back().bytes.size();
  }
  return files;
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes to path through a synced temporary file and a rename, as a safe save does.
void writeSynced(const fs::path& path, const std::string& bytes) {
  const std::string temp = path.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  ::rename(temp.c_str(), path.c_str());
  const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void runCase(const fs::path& root, const std::string& label, const std::vector<File>& files,
             int rounds) {
  const fs::path folder = root / "Panel_Bench";
  fs::remove_all(root);
  fs::create_directories(folder);
  std::size_t total = 0;
  for (const File& f : files) {
    std::ofstream(folder / f.name, std::ios::binary) << f.bytes;
    total += f.bytes.size();
  }
  const fs::path archive = root / "Bench.vnx";
  const fs::path plainArchive = root / "plain.vnx";

  std::vector<std::string> compressed(files.size());
  Series pack, plainPack, unpack, plainUnpack;
  for (int r = 0; r < rounds; ++r) {
    // A new archive each round: one that holds the same bytes already is not written again.
    fs::remove(archive);
    fs::remove(plainArchive);
    pack.add(bench::wallMs([&] { vantrel::packFolder(folder.string(), false, archive.string()); }));
    plainPack.add(bench::wallMs([&] {
      std::string out;
      for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string bytes = readAll(folder / files[i].name);
        std::string& z = compressed[i];
        z.resize(compressBound(bytes.size()));
        uLongf len = z.size();
        compress2(reinterpret_cast<Bytef*>(z.data()), &len,
                  reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(),
                  Z_DEFAULT_COMPRESSION);
        z.resize(len);
        out += z;
      }
      writeSynced(plainArchive, out);
    }));

    // Fresh folders each round: files deleted just before would make the file system
    // slower to create new ones than it is for a real import.
    const fs::path out = root / ("out" + std::to_string(r));
    unpack.add(
        bench::wallMs([&] { vantrel::unpackArchive(archive.string(), out.string(), true, true); }));
    const fs::path copy = root / ("plain" + std::to_string(r));
    plainUnpack.add(bench::wallMs([&] {
      const std::string whole = readAll(archive);
      fs::create_directory(copy);
      std::string bytes;
      for (std::size_t i = 0; i < files.size(); ++i) {
        bytes.resize(files[i].bytes.size());
        uLongf len = bytes.size();
        uncompress(reinterpret_cast<Bytef*>(bytes.data()), &len,
                   reinterpret_cast<const Bytef*>(compressed[i].data()), compressed[i].size());
        std::ofstream(copy / files[i].name, std::ios::binary) << bytes;
      }
    }));
    fs::remove_all(out);
    fs::remove_all(copy);
  }

  std::printf("%s: %zu files, %.2f MB; archive %.2f MB; %d rounds, wall time\n", label.c_str(),
              files.size(), static_cast<double>(total) / 1e6,
              static_cast<double>(fs::file_size(archive)) / 1e6, rounds);
  bench::printHeader("");
  bench::printRow("pack (Export)", pack);
  bench::printRow("plain: read, compress, synced write", plainPack);
  bench::printRatio("ratio pack / plain", pack, plainPack);
  bench::printRow("unpack (Import)", unpack);
  bench::printRow("plain: read, inflate, write files", plainUnpack);
  bench::printRatio("ratio unpack / plain", unpack, plainUnpack);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const fs::path root = (argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path()) /
                        ("bench_archive_" + std::to_string(std::random_device{}()));
  runCase(root, "1 instrument", panelFiles(1), rounds);
  runCase(root, "200 instruments", panelFiles(200), rounds);
  runCase(root, "50 MB of pictures and small files", largeFiles(), rounds);
  fs::remove_all(root);
  return 0;
}
