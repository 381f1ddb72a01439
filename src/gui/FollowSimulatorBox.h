#pragma once
// Network Config's lower part: the simulator the program follows and the start at login,
// drawn from TfrmSetPort and writing back into it at once.
#include <QWidget>

#include "net/TfrmSetPort.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vantrel::gui {

class FollowSimulatorBox : public QWidget {
  Q_OBJECT
 public:
  FollowSimulatorBox(TfrmSetPort& model, QWidget* parent = nullptr);
  void refresh();

 private:
  void chooseRules();

  TfrmSetPort& m_;
  QComboBox* cbSimulator_;
  QLineEdit* edSimHost_;
  QLineEdit* edSimPort_;
  QLineEdit* edSimRules_;
  QPushButton* btnSimRules_;
  QCheckBox* cbStartAtLogin_;
  QCheckBox* cbStartLastPanel_;
};

}  // namespace vantrel::gui
