#pragma once
// The socket an instrument reads its needle values from.
#include <QHostAddress>
#include <QString>

class QObject;
class QUdpSocket;

namespace vantrel::samples {

struct SampleArgs;

// Bound to the flight-simulator port on every local address, shared with the other
// instruments of the panel, so values sent to a broadcast or this computer's address
// arrive; and joined to the multicast group on the interface that holds the local
// address, so a feed sent to the group reaches the instruments of every computer of a
// cockpit. Without a local address of this computer's the system picks the interface.
// nullptr when the port is not a port number or cannot be bound.
QUdpSocket* openFeedSocket(const SampleArgs& args, QObject* parent);

}  // namespace vantrel::samples
