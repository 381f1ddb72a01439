/*
 * Qt tests for AddInstrumentView over a TfrmAddInstrument model that FormCreate fills from a
 * Catalog of instrument folders. ViewFixture sets width, caption and fields on the model, then
 * builds and shows a view and lets events run; its helpers find widgets, read list columns, pick
 * radio buttons and click rows. The tests check both layouts, how pictures are scaled or left out,
 * and how row, tick, type and set choices reach the model and redraw the instrument box. They also
 * check that OK, Cancel and Escape set the modal result.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>

#include "gui/AddInstrumentView.h"
#include "gui/FormViews.h"
#include "gui/QtUi.h"
#include "support/TempDir.h"

// Failures show texts, not bytes.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vantrel::test {
namespace {

// Text of an instrument's .ini: Info with both names, a description of About plus the short name
// and the picture file, then Network with the default port.
std::string description(const std::string& shortName, const std::string& longName,
                        const std::string& picture, const std::string& port) {
  return "[Info]\nShortName=" + shortName + "\nLongName=" + longName + "\nDescription=About " +
         shortName + "\nImageFile=" + picture + "\n[Network]\nDefaultPort=" + port + "\n";
}

// Two sets; in the first a real picture (twice as wide as high), a broken one and one
// that is named but absent.
struct Catalog {
  TempDir dir;
  Catalog() {
    // Each instrument is an .exe beside an .ini of the same stem in an Instruments_ folder; the
    // part after the underscore is the set name the combo shows.
    dir.write("Instruments_Brantic/P@ASI.exe", "");
    dir.write("Instruments_Brantic/P@ASI.ini",
              description("ASI", "Airspeed Indicator", "asi.png", "47001"));
    dir.write("Instruments_Brantic/N@VOR.exe", "");
    dir.write("Instruments_Brantic/N@VOR.ini",
              description("VOR", "VOR Receiver", "vor.png", "47002"));
    // The broken picture: the file exists but holds no readable image.
    dir.write("Instruments_Brantic/vor.png", "\x89PNG\r\n\x1a\n not a picture after all");
    dir.write("Instruments_Brantic/E@RPM.exe", "");
    dir.write("Instruments_Brantic/E@RPM.ini",
              description("RPM", "Engine Speed", "gone.png", "47003"));
    dir.write("Instruments_Halvery/N@ADF.exe", "");
    dir.write("Instruments_Halvery/N@ADF.ini", description("ADF", "Direction Finder", "", "48001"));
    // The real picture, 200 by 100, so a shown copy must keep the 2 to 1 proportion.
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    EXPECT_TRUE(picture.save(QString::fromStdString(dir.file("Instruments_Brantic/asi.png"))));
  }
};

struct ViewFixture {
  Catalog catalog;
  TfrmAddInstrument model;
  std::unique_ptr<gui::AddInstrumentView> view;

  // FormCreate reads the catalog folder before any view exists, so every view starts from a filled
  // model.
  ViewFixture() { model.FormCreate(catalog.dir.str()); }
  // As Add Instrument opens the dialog.
  void openToAdd() {
    // Set on the model before the view is built; the add view then measures 670 wide.
    model.setFixedWidth(TfrmAddInstrument::AddWidth);
    model.Caption = TfrmAddInstrument::AddCaption;
    open();
  }
  // As Edit Settings opens it for a row.
  void openToEdit(const std::string& caption, const std::string& path, const std::string& port) {
    model.setFixedWidth(TfrmAddInstrument::EditWidth);
    model.lName.Caption = caption;
    model.edPathName.Text = path;
    model.edPort.Text = port;
    model.Caption = "Edit Instrument";
    open();
  }
  // A new view each time, built from the model as it stands. processEvents lets the first show and
  // layout finish before anything is measured.
  void open() {
    view = std::make_unique<gui::AddInstrumentView>(model);
    view->show();
    QApplication::processEvents();
  }
  template <class W>
  W* find(const char* name) {
    W* w = view->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QString text(const char* name) { return find<QLineEdit>(name)->text(); }
  QTreeWidget* list() { return find<QTreeWidget>("lvInstruments"); }
  // Texts of column c, in row order.
  QStringList column(int c) {
    QStringList out;
    for (int i = 0; i < list()->topLevelItemCount(); ++i) out << list()->topLevelItem(i)->text(c);
    return out;
  }
  // Radio buttons are found by caption inside rgType; an unknown caption records a failure and
  // yields nullptr.
  QAbstractButton* radio(const char* caption) {
    for (auto* b : find<QGroupBox>("rgType")->findChildren<QRadioButton*>())
      if (b->text() == caption) return b;
    ADD_FAILURE() << caption;
    return nullptr;
  }
  void clickRow(int row) {
    QTreeWidget* l = list();
    // On the caption: the row as a whole is wider than the list.
    const QRect r = l->visualItemRect(l->topLevelItem(row));
    // 40 pixels in from the row's left edge lands on the caption column.
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 40, r.center().y()));
  }
  gui::PictureBox* picture() { return find<gui::PictureBox>("edImage"); }
  // Saves a picture of the dialog when VANTREL_SCREENSHOT_DIR names a folder.
  void screenshot(const char* file) {
    if (const char* dir = std::getenv("VANTREL_SCREENSHOT_DIR"))
      view->grab().save(QString(dir) + "/" + file);
  }
};

// Add mode is fixed at 670 wide, at least 602 high and still sizeable, with Brantic chosen from
// both sets. Its three instruments are sorted by short name with their .exe names beside them,
// checkable and unchecked. The first is selected and shown in the instrument box.
TEST(AddInstrumentView, AddModeShowsTheCatalogAndTheFirstInstrument) {
  ViewFixture f;
  f.openToAdd();
  gui::AddInstrumentView& v = *f.view;
  EXPECT_EQ(v.windowTitle(), "Add Instrument");
  EXPECT_TRUE(v.windowFlags().testFlag(Qt::Tool));
  EXPECT_EQ(v.width(), 670);
  EXPECT_EQ(v.minimumWidth(), 670);
  EXPECT_EQ(v.maximumWidth(), 670);
  EXPECT_EQ(v.minimumHeight(), 602);
  EXPECT_GT(v.maximumHeight(), 602) << "the height stays sizeable";
  EXPECT_TRUE(f.find<QGroupBox>("rgBrowser")->isVisibleTo(&v));

  auto* sets = f.find<QComboBox>("cbInstrumentSet");
  EXPECT_FALSE(sets->isEditable());
  ASSERT_EQ(sets->count(), 2);
  EXPECT_EQ(sets->itemText(0), "Brantic");
  EXPECT_EQ(sets->itemText(1), "Halvery");
  EXPECT_EQ(sets->currentIndex(), 0);

  QTreeWidget* list = f.list();
  EXPECT_EQ(list->headerItem()->text(0), "Available Instruments");
  EXPECT_EQ(list->headerItem()->text(1), "FileName");
  EXPECT_EQ(list->columnWidth(0), 240);
  EXPECT_EQ(list->columnWidth(1), 300);
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(f.column(0), (QStringList{"ASI", "RPM", "VOR"}));
  EXPECT_EQ(f.column(1), (QStringList{"P@ASI.exe", "E@RPM.exe", "N@VOR.exe"}));
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    EXPECT_TRUE(list->topLevelItem(i)->flags().testFlag(Qt::ItemIsUserCheckable));
    EXPECT_EQ(list->topLevelItem(i)->checkState(0), Qt::Unchecked);
  }
  EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
  EXPECT_TRUE(list->topLevelItem(0)->isSelected());

  // FormShow ran before the dialog was drawn: the first instrument is shown.
  EXPECT_EQ(f.find<QLabel>("lName")->text(), "ASI");
  EXPECT_EQ(f.text("edLong"), "Airspeed Indicator");
  EXPECT_EQ(f.find<QPlainTextEdit>("edDescription")->toPlainText(), "About ASI");
  EXPECT_EQ(f.text("edPort"), "47001");
  // Set folder and file name joined with a backslash.
  EXPECT_EQ(f.text("edPathName"), "Instruments_Brantic\\P@ASI.exe");
  EXPECT_TRUE(f.find<QLineEdit>("edLong")->isReadOnly());
  EXPECT_TRUE(f.find<QPlainTextEdit>("edDescription")->isReadOnly());
  EXPECT_TRUE(f.find<QLineEdit>("edPathName")->isReadOnly());
  EXPECT_FALSE(f.find<QLineEdit>("edPort")->isReadOnly());

  // "All" first, the types in two columns filled downwards.
  EXPECT_TRUE(f.radio("All")->isChecked());
  // Engine sits below All in the first column, and Annunciators starts the second column on All's
  // row.
  EXPECT_EQ(f.radio("Engine")->x(), f.radio("All")->x());
  EXPECT_GT(f.radio("Annunciators")->x(), f.radio("All")->x());
  EXPECT_EQ(f.radio("Annunciators")->y(), f.radio("All")->y());

  auto* ok = f.find<QPushButton>("bbOK");
  EXPECT_EQ(ok->text(), "Add checked instruments");
  // 168 wide with this caption in add mode; edit mode gives 120 and Save changes.
  EXPECT_EQ(ok->width(), 168);
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(f.find<QPushButton>("bbCancel")->text(), "Cancel");
  f.screenshot("add_instrument.png");
}

// Edit mode is 405 wide, with only the instrument box and the buttons showing. The names come from
// VOR's description file, but the port keeps the row's 5000 rather than the file's 47002.
TEST(AddInstrumentView, EditModeShowsOnlyTheInstrumentBox) {
  ViewFixture f;
  f.openToEdit("old name", "Instruments_Brantic\\N@VOR.exe", "5000");
  gui::AddInstrumentView& v = *f.view;
  EXPECT_EQ(v.windowTitle(), "Edit Instrument");
  EXPECT_EQ(v.width(), 405);
  EXPECT_EQ(v.minimumWidth(), 405);
  EXPECT_EQ(v.maximumWidth(), 405);
  EXPECT_FALSE(f.find<QGroupBox>("rgBrowser")->isVisibleTo(&v));
  EXPECT_TRUE(f.find<QGroupBox>("gbInstrument")->isVisibleTo(&v));
  EXPECT_LE(f.find<QGroupBox>("gbInstrument")->geometry().right(), v.width());
  auto* ok = f.find<QPushButton>("bbOK");
  EXPECT_EQ(ok->text(), "Save changes");
  EXPECT_EQ(ok->width(), 120);
  EXPECT_TRUE(ok->isVisibleTo(&v) && f.find<QPushButton>("bbCancel")->isVisibleTo(&v));
  EXPECT_EQ(f.find<QLabel>("lName")->text(), "VOR") << "the name follows the description file";
  EXPECT_EQ(f.text("edLong"), "VOR Receiver");
  EXPECT_EQ(f.text("edPort"), "5000") << "the row's port is kept";
  EXPECT_EQ(f.text("edPathName"), "Instruments_Brantic\\N@VOR.exe");
  f.screenshot("edit_instrument.png");

  // The port is the one value the user edits there.
  auto* port = f.find<QLineEdit>("edPort");
  // selectAll first, so the typing replaces 5000 instead of adding to it.
  port->selectAll();
  QTest::keyClicks(port, "5123");
  EXPECT_EQ(f.model.edPort.Text, "5123");
}

// Rows are visited VOR, ASI, RPM, so ASI's picture must be cleared when RPM's is absent. No
// message box may appear for any bad picture.
TEST(AddInstrumentView, PictureIsShownScaledOrNotAtAll) {
  ViewFixture f;
  f.openToAdd();
  struct Case {
    int row;
    const char* name;
    bool shown;
  };
  // Rows in list order: ASI (a real picture), RPM (named but absent), VOR (unreadable).
  for (const Case& c : {Case{2, "VOR", false}, Case{0, "ASI", true}, Case{1, "RPM", false}}) {
    f.clickRow(c.row);
    ASSERT_EQ(f.find<QLabel>("lName")->text(), c.name);
    gui::PictureBox* box = f.picture();
    EXPECT_EQ(!box->image().isNull(), c.shown) << c.name;
    if (!c.shown) {
      EXPECT_TRUE(box->pictureRect().isEmpty()) << c.name;
      continue;
    }
    const QRect r = box->pictureRect();
    EXPECT_NEAR(double(r.width()) / r.height(), 2.0, 0.05) << "proportions kept";
    // Fitted means filling the contents' full width or full height, with the centre within one
    // pixel of the contents' centre.
    EXPECT_TRUE(r.width() == box->contentsRect().width() ||
                r.height() == box->contentsRect().height())
        << "scaled to fit";
    EXPECT_LE((r.center() - box->contentsRect().center()).manhattanLength(), 1) << "centred";
  }
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_EQ(qobject_cast<QMessageBox*>(w), nullptr) << "a bad picture says nothing";
}

TEST(AddInstrumentView, ChoicesReachTheHandlersAndTheViewShowsTheirInstrument) {
  ViewFixture f;
  f.openToAdd();

  f.clickRow(2);
  // The click reaches the model's ItemIndex and redraws the instrument box for VOR.
  EXPECT_EQ(f.model.lvInstruments.ItemIndex, 2);
  EXPECT_EQ(f.find<QLabel>("lName")->text(), "VOR");
  EXPECT_EQ(f.text("edLong"), "VOR Receiver");
  EXPECT_EQ(f.text("edPort"), "47002");
  EXPECT_EQ(f.text("edPathName"), "Instruments_Brantic\\N@VOR.exe");

  // A tick goes to the model's row, and stays when another row is shown.
  f.list()->topLevelItem(1)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(f.model.lvInstruments.Items[1].Checked);
  f.clickRow(0);
  EXPECT_EQ(f.list()->topLevelItem(1)->checkState(0), Qt::Checked);
  EXPECT_FALSE(f.model.lvInstruments.Items[0].Checked);

  // Navigation is index 2 of rgType and leaves only VOR, which stays shown.
  QTest::mouseClick(f.radio("Navigation"), Qt::LeftButton);
  EXPECT_EQ(f.model.rgType.ItemIndex, 2);
  EXPECT_EQ(f.column(0), QStringList{"VOR"});
  EXPECT_EQ(f.find<QLabel>("lName")->text(), "VOR");

  // Another set: the type goes back to "All" and its first instrument shows.
  f.find<QComboBox>("cbInstrumentSet")->setCurrentIndex(1);
  // Halvery holds only ADF, whose .ini names no picture, so the box shows nothing.
  EXPECT_EQ(f.model.selectedSet(), "Halvery");
  EXPECT_EQ(f.model.rgType.ItemIndex, 0);
  EXPECT_TRUE(f.radio("All")->isChecked());
  EXPECT_EQ(f.column(0), QStringList{"ADF"});
  EXPECT_EQ(f.find<QLabel>("lName")->text(), "ADF");
  EXPECT_EQ(f.text("edPort"), "48001");
  EXPECT_EQ(f.text("edPathName"), "Instruments_Halvery\\N@ADF.exe");
  EXPECT_TRUE(f.picture()->image().isNull());
}

// Each case shows a real modal dialog. The 0 ms timer runs inside showModal's loop, ticks row 2,
// then clicks a button or presses Escape. Escape ends as Cancel, and the tick stays on the model
// whatever the outcome.
TEST(AddInstrumentView, ButtonsAndEscapeCloseWithTheirResult) {
  struct Case {
    const char* how;
    ModalResult result;
  };
  for (const Case& c : {Case{"bbOK", ModalResult::OK}, Case{"bbCancel", ModalResult::Cancel},
                        Case{"escape", ModalResult::Cancel}}) {
    // A fresh catalog and model per case, so no tick carries over from an earlier case.
    Catalog catalog;
    TfrmAddInstrument m;
    m.FormCreate(catalog.dir.str());
    m.Caption = TfrmAddInstrument::AddCaption;
    gui::QtUi ui;
    const std::string how = c.how;
    QTimer::singleShot(0, [&] {
      auto* view = qobject_cast<gui::AddInstrumentView*>(QApplication::activeModalWidget());
      ASSERT_NE(view, nullptr);
      EXPECT_EQ(view->findChild<QPushButton*>("bbOK")->text(), "Add checked instruments");
      view->findChild<QTreeWidget*>("lvInstruments")
          ->topLevelItem(2)
          ->setCheckState(0, Qt::Checked);
      if (how == "escape")
        QTest::keyClick(view, Qt::Key_Escape);
      else
        view->findChild<QPushButton*>(how.c_str())->click();
    });
    EXPECT_EQ(ui.showModal(m), c.result) << how;
    EXPECT_EQ(m.modalResult, c.result) << how;
    EXPECT_TRUE(m.lvInstruments.Items[2].Checked) << how;
  }
}

}  // namespace
}  // namespace vantrel::test
