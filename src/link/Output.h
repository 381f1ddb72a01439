#pragma once
// What one step of a simulator session asks the program to do. The sessions hold no
// sockets: the program performs these and hands back what arrives.
#include <string>
#include <vector>

namespace vantrel::link {

struct Datagram {
  std::string Address;
  int Port = 0;
  std::string Bytes;
};

struct SessionOutput {
  std::vector<Datagram> ToSimulator;  // X-Plane: datagrams to send
  std::string ToStream;               // FlightGear: text to write on the connection
  bool CloseStream = false;           // FlightGear: end the connection (before any ToStream)
  std::vector<std::string> Commands;  // to the command listener: "PNL:C172"
  std::vector<std::string> Feeds;     // to the instruments: "ias=95;..."
  bool FeedNews = false;              // the feed carries values that just came in
  std::vector<std::string> Notes;     // what happened, for --verbose

  // Empties it, keeping what it allocated: a step runs for every packet.
  void clear() {
    ToSimulator.clear();
    ToStream.clear();
    CloseStream = false;
    Commands.clear();
    Feeds.clear();
    FeedNews = false;
    Notes.clear();
  }
};

}  // namespace vantrel::link
