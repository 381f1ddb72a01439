// The page where the build has no HTTP library: it never opens.
#include "remote/PageServer.h"

namespace vantrel {

struct PageServer::Impl {};

PageServer::PageServer(std::shared_ptr<Cockpit>, SendDatagram) {}
PageServer::~PageServer() = default;
std::string PageServer::start(const PageConfig&) {
  return "this build of the program has no web server";
}
void PageServer::stop() {}
bool PageServer::serving() const { return false; }

}  // namespace vantrel
