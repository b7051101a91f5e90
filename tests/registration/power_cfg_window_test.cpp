// The supply registration windows on a real database file, without a
// display: the list and its buttons, the Add/Modify form with its checks and
// writes, delete, find, show all, Quit, and the printed list.
#include <QFile>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTest>
#include <functional>

#include "console_window.h"
#include "dialogs/registration/form_cfgtable.h"
#include "dialogs/registration/form_power_cfg.h"
#include "dialogs/registration/power_cfg_report.h"
#include "dialogs/registration/power_cfg_rules.h"
#include "scripted_prompter.h"
#include "widgets/float_number_edit.h"

namespace {

// Each test starts with a Config.ini holding Power_Add=0 and two supplies, at addresses 0 and 1.
class PowerCfgWindow : public console_window::MainWindowFixture {
protected:
    void SetUp() override {
        MakeProgramFolder("[Config]\r\nPower_Add=0\r\n");
        AddRow("QRM-1805", 0, 6, 18, 108);
        AddRow("QRM-3603", 1, 3, 36, 108);
    }
    // ASSERT_TRUE in a void helper ends only this helper on failure, not the calling test.
    void AddRow(const QString& name, int address, double cur, double vol, double pow) {
        ASSERT_TRUE(data_->InsertPowerCfg(
            dialogs::registration::RowFromFields(name, address, cur, vol, pow)));
    }
    // A raw delete, so a test can start the windows on an empty table.
    void ClearTable() { QSqlQuery(data_->ASQLite3DB1()).exec("delete from PowerCfg"); }
    // PowerCfg as "name@address cur/vol/pow" in stored order.
    QStringList Stored() const {
        QSqlQuery q(data_->ASQLite3DB1());
        q.exec("select PowerName, PowerAdd, CurUp, VolCfg, PowerUp from PowerCfg");
        QStringList rows;
        while (q.next()) {
            // arg(double) prints the shortest form, such as 390 rather than 390.00 and 1.5 as is,
            // which is how the expected strings are written.
            rows << QString("%1@%2 %3/%4/%5")
                        .arg(q.value(0).toString())
                        .arg(q.value(1).toInt())
                        .arg(q.value(2).toDouble())
                        .arg(q.value(3).toDouble())
                        .arg(q.value(4).toDouble());
        }
        return rows;
    }
    // Opens the window (its show fills the grid).
    std::unique_ptr<dialogs::registration::TFrmPowerCfg> Open() {
        auto window = std::make_unique<dialogs::registration::TFrmPowerCfg>(
            *data_, prompter_, folder_.Path(), nullptr);
        window->show();
        Serve();
        return window;
    }
    // One character per button in this fixed order, 1 when enabled. For example, "1000111" means
    // Add, Reset, Print and Quit are on, and Delete, Modify and Query are off.
    static QString Buttons(const dialogs::registration::TFrmPowerCfg& w) {
        QString s;
        for (const QPushButton* b :
             {w.BtnAdd, w.btnDelete, w.btnModify, w.btnQuery, w.btnReset, w.btnPrint, w.btnClose}) {
            s += b->isEnabled() ? '1' : '0';
        }
        return s;
    }
    // Plays the Add/Modify form.
    static dialogs::registration::TFrmcfgtable& Form(QDialog& d) {
        // A reference dynamic_cast throws std::bad_cast if some other dialog was shown, so the
        // test fails loudly.
        return dynamic_cast<dialogs::registration::TFrmcfgtable&>(d);
    }
    static void Type(QLineEdit* field, const QString& text) {
        // Selecting first makes the typed keys replace the text instead of adding to it.
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    ScriptedPrompter prompter_;
};

TEST_F(PowerCfgWindow, OpeningShowsTheRowsWithTheirButtons) {
    auto w = Open();
    EXPECT_EQ(w->windowTitle(), "Power Setting");
    EXPECT_EQ(w->ASQLite3Query1->rowCount(), 2);
    const QStringList titles = {"Power ID",    "Power Name",  "PowerAddr",
                                "Max Current", "Max Voltage", "Max Power"};
    for (int c = 0; c < titles.size(); ++c) {
        EXPECT_EQ(w->ASQLite3Query1->headerData(c, Qt::Horizontal).toString(), titles[c]);
    }
    EXPECT_EQ(w->BtnAdd->toolTip(), "Add  a  new Power ");
    EXPECT_EQ(w->btnQuery->toolTip(), "Query  the  Power ");
    EXPECT_EQ(w->btnClose->text(), "&Quit");
    EXPECT_EQ(Buttons(*w), "1111111");
    EXPECT_EQ(w->GridPowerCfg->currentIndex().row(), 0);  // Modify and Delete act on it at once
    // The window has no title-bar close button.
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);

    ClearTable();
    auto empty = Open();
    // With no rows, Delete, Modify and Query are off.
    EXPECT_EQ(Buttons(*empty), "1000111");
}

TEST_F(PowerCfgWindow, QuitIsTheOnlyWayOut) {
    auto w = Open();
    // Neither Escape nor close() hides the window. Only Quit does, and it ends with mrOk.
    QTest::keyClick(w.get(), Qt::Key_Escape);
    w->close();
    Serve();
    EXPECT_TRUE(w->isVisible());
    w->btnClose->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), mrOk);
}

TEST_F(PowerCfgWindow, AddOffersTheFreeAddressAndRefusesTakenNamesAndAddresses) {
    auto w = Open();
    // prompter_.windows holds a script that plays the next dialog the window shows; here that is
    // the Add form opened by BtnAdd.
    prompter_.windows.push_back([&](QDialog& d) {
        dialogs::registration::TFrmcfgtable& f = Form(d);
        EXPECT_EQ(f.windowTitle(), "Add/Modify");
        // With rows at addresses 0 and 1 stored, the form offers 2 for both the ID and the
        // address.
        EXPECT_EQ(f.EditID->text(), "2");
        EXPECT_EQ(f.EditAdd->value(), 2);
        EXPECT_EQ(f.EditCurrent->text(), "3.00");
        EXPECT_EQ(f.EditVoltage->text(), "36.00");
        EXPECT_EQ(f.EditPower->text(), "108.00");
        EXPECT_TRUE(f.BitBtn1->isEnabled());
        EXPECT_FALSE(f.EditPower->isEnabled());

        // The first OK is refused for the taken name and the second for the taken address 1. Each
        // refusal adds one box, in that order.
        Type(f.EditName, "QRM-3603");
        f.BitBtn1->click();
        Type(f.EditName, "Bench");
        f.EditAdd->setValue(1);
        f.BitBtn1->click();
        EXPECT_TRUE(f.isVisible());  // refused, fields as typed
        EXPECT_EQ(f.EditName->text(), "Bench");

        f.EditAdd->setValue(5);
        Type(f.EditCurrent, "6");
        Type(f.EditVoltage, "65");
        // The power follows current times voltage: 6 × 65 = 390.
        EXPECT_EQ(f.EditPower->text(), "390.00");
        QTest::keyClick(f.EditName, Qt::Key_Return);  // Enter presses OK
    });
    w->BtnAdd->click();
    EXPECT_EQ(prompter_.boxes, QStringList({dialogs::registration::kNameTaken,
                                            dialogs::registration::kAddressTaken}));
    EXPECT_EQ(Stored().last(), "Bench@5 6/65/390");
    EXPECT_EQ(w->ASQLite3Query1->rowCount(), 3);
    // The buttons are not changed by an add.
    EXPECT_EQ(Buttons(*w), "1111111");
}

TEST_F(PowerCfgWindow, ModifyMovesTheSupplyAndPointsConfigAtIt) {
    auto w = Open();
    // Selects the second row, QRM-3603, so Modify opens on it.
    w->GridPowerCfg->setCurrentIndex(w->ASQLite3Query1->index(1, 0));
    prompter_.windows.push_back([&](QDialog& d) {
        dialogs::registration::TFrmcfgtable& f = Form(d);
        EXPECT_EQ(f.EditName->text(), "QRM-3603");
        EXPECT_EQ(f.EditAdd->value(), 1);
        EXPECT_EQ(f.EditPower->text(), "108.00");
        f.EditAdd->setValue(0);  // another supply's address
        f.BitBtn1->click();
        EXPECT_TRUE(f.isVisible());
        f.EditAdd->setValue(7);
        // With current 3, voltage 30 gives the stored power 90.
        Type(f.EditVoltage, "30");
        f.BitBtn1->click();
    });
    w->btnModify->click();
    EXPECT_EQ(prompter_.boxes, QStringList{dialogs::registration::kAddressTaken});
    EXPECT_EQ(Stored(), QStringList({"QRM-1805@0 6/18/108", "QRM-3603@7 3/30/90"}));
    // Power_Add in Config.ini follows the modified supply to its new address, 7.
    EXPECT_TRUE(folder_.ConfigText().contains("Power_Add=7"));

    // The supply keeps its own name and address without a warning.
    prompter_.boxes.clear();
    prompter_.windows.push_back([&](QDialog& d) {
        // This modify acts on QRM-1805, and 1.5 × 18 = 27 becomes its power.
        Type(Form(d).EditCurrent, "1.5");
        Form(d).BitBtn1->click();
    });
    w->btnModify->click();
    EXPECT_TRUE(prompter_.boxes.isEmpty());
    EXPECT_EQ(Stored().first(), "QRM-1805@0 1.5/18/27");
    EXPECT_TRUE(folder_.ConfigText().contains("Power_Add=0"));
}

// OK takes each value as its field shows it once brought into 0..1000,
// however it is pressed, Enter straight from the field included; the power
// follows.
TEST_F(PowerCfgWindow, OkTakesTheValuesAsTheFieldsShowThemHoweverItIsPressed) {
    struct Press {
        const char* name;
        std::function<void(dialogs::registration::TFrmcfgtable&)> ok;
    };
    const Press presses[] = {
        {"Enter", [](auto& f) { QTest::keyClick(f.focusWidget(), Qt::Key_Return); }},
        {"click", [](auto& f) { QTest::mouseClick(f.BitBtn1, Qt::LeftButton); }},
        {"Tab then Enter",
         [](auto& f) {
             QTest::keyClick(f.focusWidget(), Qt::Key_Tab);
             QTest::keyClick(f.focusWidget(), Qt::Key_Return);
         }},
    };
    struct Typed {
        const char* current;
        const char* voltage;
        const char* stored;  // current/voltage/power
    };
    // 5000 is brought down to 1000, -5 up to 0, and text with no number reads as 0. The power is
    // then current × voltage, for example 1000 × 0.5 = 500.
    const Typed values[] = {
        {"5000", "0.5", "1000/0.5/500"},  // above 1000
        {"2", "-5", "2/0/0"},             // below 0
        {"3", "--", "3/0/0"},             // no number
        {"+-", "12", "0/12/0"},
    };
    int address = 10;
    for (const Press& press : presses) {
        for (const Typed& v : values) {
            SCOPED_TRACE(std::string(press.name) + " " + v.current + " " + v.voltage);
            ClearTable();
            auto w = Open();
            // The script captures press and v by reference; both outlive the click that runs it.
            prompter_.windows.push_back([&](QDialog& d) {
                dialogs::registration::TFrmcfgtable& f = Form(d);
                d.activateWindow();
                // The form is made active so the key clicks reach the field that has focus.
                ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
                Type(f.EditName, "Bench");
                f.EditAdd->setValue(address);
                f.EditCurrent->setFocus();
                Type(f.EditCurrent, v.current);
                f.EditVoltage->setFocus();
                Type(f.EditVoltage, v.voltage);
                press.ok(f);
            });
            w->BtnAdd->click();
            EXPECT_EQ(Stored(), QStringList{QString("Bench@%1 %2").arg(address).arg(v.stored)});
            ++address;
        }
    }
}

// A typed address stays as typed, every digit of it, until the field is
// left or OK is pressed; then it is brought to the nearest bound.
TEST_F(PowerCfgWindow, ATypedAddressOutOfRangeGoesToTheNearestBound) {
    struct Case {
        const char* typed;
        int stored;
    };
    // Out-of-range text goes to 255 or 0, even a 20-digit value far beyond int, while 254 and 9
    // stay as typed.
    const Case cases[] = {{"300", 255}, {"2555", 255}, {"99999999999999999999", 255},
                          {"-7", 0},    {"254", 254},  {"9", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ClearTable();
        auto w = Open();
        QString typedShown;
        QString leftShown;
        prompter_.windows.push_back([&](QDialog& d) {
            dialogs::registration::TFrmcfgtable& f = Form(d);
            d.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            Type(f.EditName, "Bench");
            f.EditAdd->setFocus();
            f.EditAdd->selectAll();
            QTest::keyClicks(f.EditAdd, c.typed);
            // Read before Tab, to show that typing neither drops nor clamps digits.
            typedShown = f.EditAdd->text();
            QTest::keyClick(f.EditAdd, Qt::Key_Tab);
            leftShown = f.EditAdd->text();
            f.EditAdd->setFocus();
            f.EditAdd->selectAll();
            QTest::keyClicks(f.EditAdd, c.typed);
            // Retyped and then Enter pressed without leaving the field, to show that OK clamps the
            // same way as Tab.
            QTest::keyClick(f.EditAdd, Qt::Key_Return);  // Enter from the field
        });
        w->BtnAdd->click();
        EXPECT_EQ(typedShown, c.typed);
        EXPECT_EQ(leftShown, QString::number(c.stored));
        EXPECT_EQ(Stored(), QStringList{QString("Bench@%1 3/36/108").arg(c.stored)});
    }
}

TEST_F(PowerCfgWindow, ARowWithNothingToShowLeavesOkOffAndItsPower) {
    // Built on its own, without the list window, so ShowRecord can be driven directly.
    dialogs::registration::TFrmcfgtable f(*data_, prompter_, folder_.Path());
    f.SetAddMode(false);
    // With current and voltage 0, the power shows the row's stored 5 rather than 0 × 0. OK stays
    // off until some field changes.
    f.ShowRecord(dialogs::registration::RowFromFields("Idle", 0, 0, 0, 5));
    EXPECT_EQ(f.EditPower->text(), "5.00");
    EXPECT_FALSE(f.BitBtn1->isEnabled());
    f.EditAdd->setValue(3);
    EXPECT_TRUE(f.BitBtn1->isEnabled());
    // Values are held in 0..1000 with two decimals; no number reads as 0.
    f.EditVoltage->SetValue(2000);
    f.EditCurrent->SetValue(-4);
    EXPECT_EQ(f.EditVoltage->text(), "1000.00");
    EXPECT_EQ(f.EditCurrent->text(), "0.00");
    f.EditCurrent->setText("-");
    EXPECT_EQ(f.EditCurrent->Value(), 0);
}

TEST_F(PowerCfgWindow, AWriteTheDatabaseRefusesIsReportedAndChangesNothing) {
    // The triggers make SQLite abort every insert and update with "storage refused", so both Add
    // and Modify fail at the database.
    QSqlQuery q(data_->ASQLite3DB1());
    ASSERT_TRUE(
        q.exec("create trigger no_insert before insert on PowerCfg "
               "begin select raise(abort, 'storage refused'); end"));
    ASSERT_TRUE(
        q.exec("create trigger no_update before update on PowerCfg "
               "begin select raise(abort, 'storage refused'); end"));
    const QString configBefore = folder_.ConfigText();
    auto w = Open();
    bool stayedOpen = false;
    prompter_.windows.push_back([&](QDialog& d) {
        Type(Form(d).EditName, "Bench");
        Form(d).BitBtn1->click();
        // Read inside the script while the form is still up after the refused OK.
        stayedOpen = d.isVisible();
    });
    w->BtnAdd->click();
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(prompter_.boxes.size(), 1);
    EXPECT_TRUE(prompter_.boxes[0].contains("storage refused")) << prompter_.boxes[0].toStdString();

    prompter_.boxes.clear();
    prompter_.windows.push_back([&](QDialog& d) {
        Form(d).EditAdd->setValue(9);
        Form(d).BitBtn1->click();
        stayedOpen = d.isVisible();
    });
    w->btnModify->click();
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(prompter_.boxes.size(), 1);
    EXPECT_TRUE(prompter_.boxes[0].contains("storage refused"));
    EXPECT_EQ(Stored(), QStringList({"QRM-1805@0 6/18/108", "QRM-3603@1 3/36/108"}));
    EXPECT_EQ(folder_.ConfigText(), configBefore);
}

TEST_F(PowerCfgWindow, DeleteAsksFirstAndRefreshesTheButtons) {
    auto w = Open();
    // answers feeds the confirmation boxes in order: No keeps both rows, then one Yes for each of
    // two deletes.
    prompter_.answers = {mrNo};
    w->btnDelete->click();
    EXPECT_EQ(prompter_.boxes, QStringList{"Delete this power ?"});
    EXPECT_EQ(Stored().size(), 2);

    prompter_.answers = {mrYes, mrYes};
    w->btnDelete->click();
    EXPECT_EQ(Stored(), QStringList{"QRM-3603@1 3/36/108"});
    // The buttons are recomputed after each delete: one row left keeps all on, and none left turns
    // Delete, Modify and Query off.
    EXPECT_EQ(Buttons(*w), "1111111");
    w->btnDelete->click();
    EXPECT_TRUE(Stored().isEmpty());
    EXPECT_EQ(Buttons(*w), "1000111");
}

TEST_F(PowerCfgWindow, QueryFindsByExactNameAndShowAllListsEverything) {
    auto w = Open();
    // The inputs are used one per query: an exact name, the same name in other case, then empty
    // text.
    prompter_.inputs = {"QRM-3603", "qrm-3603", ""};
    w->btnQuery->click();
    // The input box is recorded as caption and prompt joined by "|".
    EXPECT_EQ(prompter_.inputBoxes.first(), "Please Input Power name ...|Power Name :");
    EXPECT_EQ(w->ASQLite3Query1->rowCount(), 1);
    EXPECT_EQ(w->ShownRows().front().PowerAdd, 1);

    w->btnQuery->click();
    // Matching is case-sensitive, so "qrm-3603" finds nothing. The list empties, which turns
    // Delete and Modify off but leaves Query on.
    EXPECT_EQ(prompter_.boxes, QStringList{"Failed to find the Power: qrm-3603"});
    EXPECT_EQ(Buttons(*w), "1001111");

    // A click on a cell of an empty list changes nothing.
    QTest::mouseClick(w->GridPowerCfg->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Buttons(*w), "1001111");

    w->btnQuery->click();  // empty text: all rows
    EXPECT_EQ(w->ASQLite3Query1->rowCount(), 2);
    EXPECT_EQ(Buttons(*w), "1111111");

    w->btnQuery->click();  // cancelled: nothing changes
    EXPECT_EQ(w->ASQLite3Query1->rowCount(), 2);
    EXPECT_EQ(prompter_.boxes.size(), 1);

    // Reset shows every row again after a filter.
    w->FilterByName("QRM-1805");
    w->btnReset->click();
    EXPECT_EQ(w->ASQLite3Query1->rowCount(), 2);
}

TEST_F(PowerCfgWindow, ACellClickOffersModifyAndDelete) {
    ClearTable();
    auto w = Open();
    prompter_.windows.push_back([&](QDialog& d) {
        Type(Form(d).EditName, "First");
        Form(d).BitBtn1->click();
    });
    w->BtnAdd->click();
    EXPECT_EQ(Buttons(*w), "1000111");
    // visualRect gives the position of row 0, column 1 on the viewport, where the click lands.
    const QRect cell = w->GridPowerCfg->visualRect(w->ASQLite3Query1->index(0, 1));
    QTest::mouseClick(w->GridPowerCfg->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(Buttons(*w), "1110111");  // Query waits for the next opening or delete
}

TEST_F(PowerCfgWindow, ThePrintedListHoldsTitleCaptionsAndEveryRow) {
    // 68 more rows, at addresses 2..69, make the list run to two pages.
    for (int a = 2; a < 70; ++a) {
        AddRow(QString("Bench-%1").arg(a), a, 1.5, 12.5, 18.75);
    }
    auto w = Open();
    const QString pdf = folder_.FilePath("list.pdf");
    QPrinter printer(QPrinter::HighResolution);
    dialogs::registration::SetUpReportPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    w->PrintReport(printer);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::Letter);
    // A left margin of 6.35 mm, a quarter inch, checked to within 0.01 mm.
    EXPECT_NEAR(printer.pageLayout().margins(QPageLayout::Millimeter).left(), 6.35, 0.01);

    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    // waitForFinished fails as well when pdftotext cannot be started.
    ASSERT_TRUE(text.waitForFinished(30000)) << "pdftotext (poppler-utils) is needed";
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(out.contains(dialogs::registration::kReportTitle));
    for (const char* caption : {"PowerName", "ID", "Address", "Voltage", "Current", "Power"}) {
        EXPECT_TRUE(out.contains(caption)) << caption;
    }
    // A printed row reads name, ID, address, voltage, current and power. IDs run one above the
    // address because QRM-1805 and QRM-3603 took 1 and 2, so Bench-2 is ID 3, and 12.5 × 1.5 =
    // 18.75.
    EXPECT_TRUE(out.contains(QRegularExpression("QRM-1805\\s+1\\s+0\\s+18\\s+6\\s+108")));
    for (int a = 2; a < 70; ++a) {
        EXPECT_TRUE(out.contains(QRegularExpression(
            QString("Bench-%1\\s+%2\\s+%1\\s+12.5\\s+1.5\\s+18.75").arg(a).arg(a + 1))))
            << a;
    }
    EXPECT_TRUE(out.contains("Page 1 of 2"));
    EXPECT_TRUE(out.contains("Page 2 of 2"));
}

TEST_F(PowerCfgWindow, PrintOpensThePreviewOfTheShownRows) {
    auto w = Open();
    int pages = 0;
    prompter_.windows.push_back([&](QDialog& d) {
        auto* preview = d.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        // updatePreview renders the pages so that pageCount covers the two shown rows, which fit
        // on one page.
        preview->updatePreview();
        pages = preview->pageCount();
    });
    w->btnPrint->click();
    // Exactly one dialog, the preview, is shown.
    EXPECT_EQ(prompter_.shown.size(), 1);
    EXPECT_EQ(pages, 1);
}

}  // namespace
