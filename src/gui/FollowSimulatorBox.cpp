#include "gui/FollowSimulatorBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gui/ViewKit.h"

namespace vantrel::gui {

namespace {

template <class W>
W* named(W* w, const TControl& model) {
  w->setObjectName(q(model.Name));
  return w;
}

}  // namespace

FollowSimulatorBox::FollowSimulatorBox(TfrmSetPort& model, QWidget* parent)
    : QWidget(parent), m_(model) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* group = named(new QGroupBox(q(m_.gbSimulator.Caption), this), m_.gbSimulator);
  auto* grid = new QGridLayout(group);
  grid->addWidget(named(new QLabel(q(m_.lSimulator.Caption), group), m_.lSimulator), 0, 0);
  cbSimulator_ = named(new QComboBox(group), m_.cbSimulator);
  for (const auto& item : m_.cbSimulator.Items) cbSimulator_->addItem(q(item));
  grid->addWidget(cbSimulator_, 0, 1, 1, 2);
  grid->addWidget(named(new QLabel(q(m_.lSimHost.Caption), group), m_.lSimHost), 1, 0);
  grid->addWidget(edSimHost_ = named(new QLineEdit(group), m_.edSimHost), 1, 1, 1, 2);
  edSimHost_->setPlaceholderText("this computer, or found by X-Plane's beacon");
  grid->addWidget(named(new QLabel(q(m_.lSimPort.Caption), group), m_.lSimPort), 2, 0);
  grid->addWidget(edSimPort_ = named(new QLineEdit(group), m_.edSimPort), 2, 1, 1, 2);
  edSimPort_->setPlaceholderText("49000 for X-Plane, 5401 for FlightGear");
  grid->addWidget(named(new QLabel(q(m_.lSimRules.Caption), group), m_.lSimRules), 3, 0);
  grid->addWidget(edSimRules_ = named(new QLineEdit(group), m_.edSimRules), 3, 1);
  btnSimRules_ = named(new QPushButton(q(m_.btnSimRules.Caption), group), m_.btnSimRules);
  btnSimRules_->setFixedWidth(btnSimRules_->fontMetrics().horizontalAdvance("...") + 20);
  grid->addWidget(btnSimRules_, 3, 2);
  outer->addWidget(group);

  outer->addWidget(cbStartAtLogin_ =
                       named(new QCheckBox(q(m_.cbStartAtLogin.Caption), this), m_.cbStartAtLogin));
  cbStartLastPanel_ =
      named(new QCheckBox(q(m_.cbStartLastPanel.Caption), this), m_.cbStartLastPanel);
  cbStartLastPanel_->setContentsMargins(20, 0, 0, 0);
  auto* indent = new QHBoxLayout;
  indent->addSpacing(20);
  indent->addWidget(cbStartLastPanel_);
  outer->addLayout(indent);

  connect(cbSimulator_, &QComboBox::currentIndexChanged, this, [this](int i) {
    m_.cbSimulator.ItemIndex = i;
    m_.cbSimulatorChange();
    refresh();
  });
  const std::pair<QLineEdit*, TEdit*> edits[] = {
      {edSimHost_, &m_.edSimHost}, {edSimPort_, &m_.edSimPort}, {edSimRules_, &m_.edSimRules}};
  for (const auto& [view, field] : edits)
    connect(view, &QLineEdit::textChanged, this,
            [field = field](const QString& text) { field->Text = text.toStdString(); });
  connect(btnSimRules_, &QPushButton::clicked, this, [this] { chooseRules(); });
  connect(cbStartAtLogin_, &QCheckBox::toggled, this, [this](bool on) {
    m_.cbStartAtLogin.Checked = on;
    m_.cbStartAtLoginClick();
    refresh();
  });
  connect(cbStartLastPanel_, &QCheckBox::toggled, this,
          [this](bool on) { m_.cbStartLastPanel.Checked = on; });
  refresh();
}

void FollowSimulatorBox::chooseRules() {
  const QString path = QFileDialog::getOpenFileName(
      this, "Choose the Rules File", edSimRules_->text(), "Rules files (*.rules);;All files (*)");
  // Back to the dialog, so Enter and Escape reach it again.
  window()->activateWindow();
  if (!path.isEmpty()) edSimRules_->setText(path);
  edSimRules_->setFocus();
}

void FollowSimulatorBox::refresh() {
  {
    const QSignalBlocker block(cbSimulator_);
    cbSimulator_->setCurrentIndex(m_.cbSimulator.ItemIndex);
  }
  const std::pair<QLineEdit*, const TEdit*> edits[] = {
      {edSimHost_, &m_.edSimHost}, {edSimPort_, &m_.edSimPort}, {edSimRules_, &m_.edSimRules}};
  for (const auto& [view, field] : edits) {
    if (view->text() != q(field->Text)) view->setText(q(field->Text));
    view->setEnabled(field->Enabled);
  }
  btnSimRules_->setEnabled(m_.btnSimRules.Enabled);
  const std::pair<QCheckBox*, const TCheckBox*> checks[] = {
      {cbStartAtLogin_, &m_.cbStartAtLogin}, {cbStartLastPanel_, &m_.cbStartLastPanel}};
  for (const auto& [view, field] : checks) {
    const QSignalBlocker block(view);
    view->setChecked(field->Checked);
    view->setEnabled(field->Enabled);
  }
}

}  // namespace vantrel::gui
