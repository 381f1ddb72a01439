#pragma once
// The Remote Page dialog drawn with Qt Widgets.
#include <QDialog>
#include <QImage>

#include "remote/TfrmRemote.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vantrel::gui {

class RemoteView : public QDialog {
  Q_OBJECT
 public:
  RemoteView(TfrmRemote& model, QWidget* parent = nullptr);
  void refresh();

 private:
  TfrmRemote& m_;
  QCheckBox* cbEnabled_;
  QLineEdit* edPort_;
  QComboBox* cbAddress_;
  QLineEdit* edPin_;
  QPushButton* btnNewPin_;
  QLabel* lPage_;
  QLabel* imgPageCode_;
  QLabel* lStatus_;
  QLabel* labels_[3];
};

ModalResult showRemote(TfrmRemote& model, QWidget* parent);

// text as a QR code, black on white with its quiet border, scale pixels a module; a null
// image where this build draws none (or the text does not fit one).
QImage pageCode(const std::string& text, int scale);

}  // namespace vantrel::gui
