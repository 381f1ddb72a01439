#include "common/FeedSocket.h"

#include <QNetworkInterface>
#include <QUdpSocket>
#include <optional>

#include "common/SampleArgs.h"

namespace vantrel::samples {

namespace {

// The interface that holds address, if any does.
std::optional<QNetworkInterface> interfaceOf(const QHostAddress& address) {
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
    for (const QNetworkAddressEntry& e : i.addressEntries())
      if (e.ip() == address) return i;
  return std::nullopt;
}

}  // namespace

QUdpSocket* openFeedSocket(const SampleArgs& args, QObject* parent) {
  bool portOk = false;
  const int port = QString::fromStdString(args.FlightSimPort).toInt(&portOk);
  if (!portOk || port <= 0 || port >= 65536) return nullptr;
  auto* socket = new QUdpSocket(parent);
  if (!socket->bind(QHostAddress::AnyIPv4, static_cast<quint16>(port),
                    QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
    delete socket;
    return nullptr;
  }
  const QHostAddress group(QString::fromStdString(args.MulticastGroup));
  if (group.protocol() == QAbstractSocket::IPv4Protocol && group.isMulticast()) {
    const QHostAddress local(QString::fromStdString(args.LocalAddress));
    const auto at = local.isNull() ? std::nullopt : interfaceOf(local);
    // A failed join leaves the other ways in working.
    if (!(at && socket->joinMulticastGroup(group, *at))) socket->joinMulticastGroup(group);
  }
  return socket;
}

}  // namespace vantrel::samples
