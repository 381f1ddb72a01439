#include "gui/RemoteView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gui/ViewKit.h"
#ifdef VANTREL_QR_CODE
#include <qrcodegen.hpp>

#include <QPainter>
#endif

namespace vantrel::gui {

QImage pageCode(const std::string& text, int scale) {
#ifdef VANTREL_QR_CODE
  constexpr int border = 4;  // the quiet zone readers need, in modules
  try {
    const auto code = qrcodegen::QrCode::encodeText(text.c_str(), qrcodegen::QrCode::Ecc::MEDIUM);
    const int side = (code.getSize() + 2 * border) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code.getSize(); ++y)
      for (int x = 0; x < code.getSize(); ++x)
        if (code.getModule(x, y))
          painter.fillRect((x + border) * scale, (y + border) * scale, scale, scale, Qt::black);
    return image;
  } catch (const std::exception&) {
    return {};
  }
#else
  (void)text, (void)scale;
  return {};
#endif
}

RemoteView::RemoteView(TfrmRemote& model, QWidget* parent) : QDialog(parent), m_(model) {
  setObjectName(q(m_.Name));
  setWindowTitle(q(m_.Caption));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  resize(m_.ClientWidth, m_.ClientHeight);

  auto* outer = new QVBoxLayout(this);
  outer->addWidget(cbEnabled_ =
                       named(new QCheckBox(q(m_.cbEnabled.Caption), this), m_.cbEnabled.Name));
  auto* fields = new QGridLayout;
  const TLabel* captions[] = {&m_.lPort, &m_.lAddress, &m_.lPin};
  for (int i = 0; i < 3; ++i)
    fields->addWidget(
        labels_[i] = named(new QLabel(q(captions[i]->Caption), this), captions[i]->Name), i, 0);
  fields->addWidget(edPort_ = named(new QLineEdit(this), m_.edPort.Name), 0, 1);
  fields->addWidget(cbAddress_ = named(new QComboBox(this), m_.cbAddress.Name), 1, 1);
  edPin_ = named(new QLineEdit(this), m_.edPin.Name);
  edPin_->setMaxLength(6);
  QFont big = edPin_->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  edPin_->setFont(big);
  fields->addWidget(edPin_, 2, 1);
  fields->addWidget(
      btnNewPin_ = named(new QPushButton(q(m_.btnNewPin.Caption), this), m_.btnNewPin.Name), 2, 2);
  outer->addLayout(fields);
  outer->addWidget(lPage_ = named(new QLabel(this), m_.lPage.Name));
  lPage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  outer->addWidget(imgPageCode_ = named(new QLabel(this), m_.imgPageCode.Name), 0,
                   Qt::AlignHCenter);
  outer->addWidget(lStatus_ = named(new QLabel(this), m_.lStatus.Name));
  lStatus_->setWordWrap(true);
  lStatus_->setStyleSheet("color: #c00000;");
  outer->addStretch();

  auto* buttons = new QHBoxLayout;
  auto* ok = named(new QPushButton(q(m_.btnOK.Caption), this), m_.btnOK.Name);
  ok->setDefault(true);
  auto* cancel = named(new QPushButton(q(m_.btnCancel.Caption), this), m_.btnCancel.Name);
  buttons->addWidget(ok);
  buttons->addStretch();
  buttons->addWidget(cancel);
  outer->addLayout(buttons);

  connect(cbEnabled_, &QCheckBox::toggled, this, [this](bool checked) {
    m_.setEnabled(checked);
    refresh();
  });
  connect(edPort_, &QLineEdit::textChanged, this,
          [this](const QString& t) { m_.edPort.Text = t.toStdString(); });
  connect(edPin_, &QLineEdit::textChanged, this,
          [this](const QString& t) { m_.edPin.Text = t.toStdString(); });
  connect(cbAddress_, &QComboBox::currentIndexChanged, this,
          [this](int index) { m_.cbAddress.ItemIndex = index; });
  connect(btnNewPin_, &QPushButton::clicked, this, [this] {
    m_.btnNewPinClick();
    refresh();
  });
  // A wrong field keeps the dialog open and says what is wrong.
  connect(ok, &QPushButton::clicked, this, [this] {
    const std::string problem = m_.Problem();
    if (problem.empty()) return accept();
    m_.lStatus.Caption = problem;
    refresh();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  refresh();
}

void RemoteView::refresh() {
  {
    const QSignalBlocker block(cbEnabled_);
    cbEnabled_->setChecked(m_.cbEnabled.Checked);
  }
  draw(edPort_, m_.edPort);
  draw(edPin_, m_.edPin);
  {
    const QSignalBlocker block(cbAddress_);
    cbAddress_->clear();
    for (const auto& item : m_.cbAddress.Items) cbAddress_->addItem(q(item));
    cbAddress_->setCurrentIndex(m_.cbAddress.ItemIndex);
  }
  follow(cbAddress_, m_.cbAddress);
  follow(btnNewPin_, m_.btnNewPin);
  const TLabel* captions[] = {&m_.lPort, &m_.lAddress, &m_.lPin};
  for (int i = 0; i < 3; ++i) follow(labels_[i], *captions[i]);
  lPage_->setText(q(m_.lPage.Caption));
  const QImage code = m_.imgPageCode.Visible ? pageCode(m_.imgPageCode.Caption, 4) : QImage();
  imgPageCode_->setPixmap(QPixmap::fromImage(code));
  imgPageCode_->setVisible(!code.isNull());
  lStatus_->setText(q(m_.lStatus.Caption));
  lStatus_->setVisible(!m_.lStatus.Caption.empty());
}

ModalResult showRemote(TfrmRemote& model, QWidget* parent) {
  RemoteView view(model, parent);
  const int r = execCentred(view, parent);
  model.modalResult = r == QDialog::Accepted ? ModalResult::OK : ModalResult::Cancel;
  return model.modalResult;
}

}  // namespace vantrel::gui
