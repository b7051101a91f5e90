// The tray icon and its menu, the About box and "-Min" on a display of the
// suite's own (Xvfb), with a real tray host where the case needs one.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>

#include "console_window.h"
#include "dialogs/form_about.h"
#include "widgets/timage.h"
#include "window_timer.h"
#include "x_session.h"

namespace {

using namespace std::chrono_literals;

// Set by main to the suite's Xvfb display before any test runs. The tray host and the X clients of
// the fixtures connect to it.
std::string displayName;

// Qt's own window for the tray icon, the one a tray host embeds.
QWidget* TrayIconWindow() {
    // Qt's tray window is found by its class name among the top-level widgets. It is nullptr until
    // Qt has created it, so tests wait for it with ServeUntil.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0) {
            return widget;
        }
    }
    return nullptr;
}

// Counts About boxes alive anywhere in the application. A count of 1 while one shows and 0
// afterwards shows that each box is created for a single showing and then destroyed.
int LiveAboutBoxes() {
    int count = 0;
    for (QWidget* widget : QApplication::allWidgets()) {
        count += qobject_cast<dialogs::TFormAbout*>(widget) != nullptr ? 1 : 0;
    }
    return count;
}

bool ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds wait = 10s) {
    // Processes events until done returns true or the wait runs out, by default after 10 s. The
    // result tells which of the two happened.
    return QTest::qWaitFor(done, static_cast<int>(wait.count()));
}

class TrayWindow : public console_window::RecordingWindowFixture {
protected:
    void SetUp() override {
        // When a host is wanted it is started and given 20 s to appear. SetUp then waits until
        // Qt's view of tray availability matches the case, so no test races the host's start. A
        // NoTrayHost case waits for the tray to be reported absent.
        MakeProgramFolder("");
        if (WithTrayHost()) {
            host_ = x_session::StartTrayHost(displayName);
            x_session::Client client(displayName);
            ASSERT_TRUE(client.WaitForTrayHost(20s)) << "no tray host (trayer) on the display";
        }
        ASSERT_TRUE(ServeUntil(
            [this] { return QSystemTrayIcon::isSystemTrayAvailable() == WithTrayHost(); }));
    }
    void TearDown() override {
        // The tray host is stopped only after the fixture's own teardown has run.
        RecordingWindowFixture::TearDown();
        host_.reset();
    }
    virtual bool WithTrayHost() const { return true; }

    // The window as the program shows it, then a few display-timer ticks.
    void ShowAndTick() {
        form_->show();
        Serve();
        Run(1200);
    }

    std::unique_ptr<x_session::Child> host_;
};

class NoTrayHost : public TrayWindow {
protected:
    bool WithTrayHost() const override { return false; }
};

TEST_F(TrayWindow, IconIsEmbeddedByTheTrayHostWithItsTip) {
    CreateOnRecordingLink();
    ASSERT_NE(form_->TrayIcon, nullptr);
    EXPECT_EQ(form_->TrayIcon->toolTip(), QStringLiteral("Voltiq ..."));
    EXPECT_FALSE(form_->TrayIcon->icon().isNull());
    x_session::Client client(displayName);
    EXPECT_TRUE(ServeUntil([&] {
        QWidget* icon = TrayIconWindow();
        return icon != nullptr && client.Embedded(icon->winId());
    }));
}

TEST_F(TrayWindow, OnlyTheRightButtonPopsTheMenuUp) {
    CreateOnRecordingLink();
    ShowAndTick();
    ASSERT_TRUE(ServeUntil([] { return TrayIconWindow() != nullptr; }));
    struct Click {
        const char* name;
        std::function<void(QWidget*)> press;
        bool popsUp;
    };
    const Click clicks[] = {
        {"left", [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }, false},
        {"double", [](QWidget* w) { QTest::mouseDClick(w, Qt::LeftButton); }, false},
        {"right", [](QWidget* w) { QTest::mousePress(w, Qt::RightButton); }, true},
    };
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.name);
        // The window is looked up again for each click. A mouse press alone is enough for the
        // right button, while the left button gets a full click and a double click.
        click.press(TrayIconWindow());
        Serve();
        EXPECT_EQ(form_->pmShuct->isVisible(), click.popsUp);
        EXPECT_TRUE(form_->isVisible());
        EXPECT_EQ(boxes_.errors, QStringList());
        // The menu is hidden after each click so that the next click starts with it closed.
        form_->pmShuct->hide();
    }
}

TEST_F(TrayWindow, MenuHasTheDesignItemsInOrder) {
    CreateOnRecordingLink();
    struct Item {
        const char* name;
        const char* caption;
        bool enabled;
    };
    // Before the first show; Show and Hide as a window that is not hidden.
    const Item items[] = {
        {"Show1", "Show", false},
        {"Hide1", "Hide", true},
        {"N1", "", true},
        {"Start", "Start Communicate", false},
        {"Stop", "Stop Communicate", false},
        {"N2", "", true},
        {"About1", "About", true},
        {"N3", "", true},
        {"CloseMenu", "Quit", false},
    };
    const QList<QAction*> actions = form_->pmShuct->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(items)));
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const Item& item = items[i];
        EXPECT_EQ(actions[i]->objectName(), QString::fromLatin1(item.name));
        // In this table an empty caption marks a separator, so separators are checked for empty
        // text as well as for the separator flag.
        EXPECT_EQ(actions[i]->isSeparator(), item.caption[0] == '\0') << item.name;
        EXPECT_EQ(actions[i]->text(), QString::fromLatin1(item.caption)) << item.name;
        EXPECT_EQ(actions[i]->isEnabled(), item.enabled) << item.name;
    }
}

TEST_F(TrayWindow, HideAndShowSwitchTheWindowAndTheDisplayTimer) {
    CreateOnRecordingLink();
    ShowAndTick();
    // The window, its display timer and the two items agree, and stay so
    // over the next display ticks.
    const auto expectShown = [this](bool shown) {
        // Each state is checked twice, with 1200 ms of display ticks in between, to show that the
        // display timer does not undo a hide or a show.
        for (int tick = 0; tick < 2; ++tick) {
            SCOPED_TRACE(tick);
            EXPECT_EQ(form_->isVisible(), shown);
            EXPECT_EQ(form_->isVisible() && form_->isMinimized(), false);
            EXPECT_EQ(form_->TimerShowChart->Enabled(), shown);
            EXPECT_EQ(form_->Show1->isEnabled(), !shown);
            EXPECT_EQ(form_->Hide1->isEnabled(), shown);
            Run(1200);
        }
    };
    // Hidden while minimized, it comes back as a normal window.
    form_->showMinimized();
    // Hiding starts from a minimized window; expectShown(true) then also requires the window to
    // come back not minimized.
    form_->Hide1->trigger();
    expectShown(false);
    form_->Show1->trigger();
    expectShown(true);
}

TEST_F(TrayWindow, StartCommunicateOnlyAfterAPassedPortTest) {
    for (const int openResult : {0, 1}) {
        SCOPED_TRACE(openResult);
        // The value 0 makes the port test fail and 1 makes it pass. Start is enabled by hand,
        // because the menu starts with it disabled. Each round closes and drops its form so the
        // next round builds a fresh one.
        CreateOnRecordingLink(openResult);
        ShowAndSettle();
        form_->Start->setEnabled(true);
        form_->Start->trigger();
        Run(1000);
        const bool passed = openResult > 0;
        EXPECT_EQ(form_->TimerSend->Enabled(), passed);
        // After a failed port test Start makes no call on the link at all. After a passed one the
        // first call is Open and Stop ends with Close.
        EXPECT_EQ(!link_->calls.empty(), passed);
        if (passed) {
            EXPECT_EQ(link_->calls.front().kind, RecordedCall::Kind::Open);
            form_->Stop->trigger();
            EXPECT_FALSE(form_->TimerSend->Enabled());
            EXPECT_EQ(link_->calls.back().kind, RecordedCall::Kind::Close);
        }
        form_->close();
        Serve();
        form_.reset();
    }
}

// Records every modal window: whether it is an About box, how many About
// boxes live while it shows, and whether it was shown before.
class ModalRecorder : public RecordingPrompter {
public:
    struct Shown {
        bool about;
        int live;
        bool shownBefore;
    };
    // Nothing is really shown and the answer is mrOk at once. The property set on the dialog would
    // reveal a box object that was shown again.
    int ShowModal(QDialog& dialog) override {
        shown.push_back({qobject_cast<dialogs::TFormAbout*>(&dialog) != nullptr, LiveAboutBoxes(),
                         dialog.property("shownBefore").toBool()});
        dialog.setProperty("shownBefore", true);
        return mrOk;
    }
    std::vector<Shown> shown;
};

TEST_F(TrayWindow, AboutFromLogoTrayAndHeaderMenuIsANewBoxEachTime) {
    CreateOnRecordingLink();
    ShowAndTick();
    struct Source {
        const char* name;
        std::function<void()> open;
    };
    const Source sources[] = {
        {"logo", [this] { QTest::mouseClick(form_->Image1, Qt::LeftButton); }},
        {"tray", [this] { form_->About1->trigger(); }},
        {"header menu",
         [this] {
             // The header menu is opened through a context-menu event at (5, 5) and hidden before
             // its only item is triggered, so that the About box is the only modal left.
             QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                     form_->PanelHeader->mapToGlobal(QPoint(5, 5)));
             QApplication::sendEvent(form_->PanelHeader, &event);
             ASSERT_TRUE(form_->HeaderMenu->isVisible());
             const QList<QAction*> items = form_->HeaderMenu->actions();
             ASSERT_EQ(items.size(), 1);
             EXPECT_EQ(items[0]->text(), QStringLiteral("About orvane ..."));
             form_->HeaderMenu->hide();
             items[0]->trigger();
             Serve();
         }},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        // Each source is used twice. Every opening must bring a box never shown before, exactly
        // one box may be alive while it shows, and none may remain afterwards.
        for (int time = 0; time < 2; ++time) {
            ModalRecorder recorder;
            source.open();
            ASSERT_EQ(recorder.shown.size(), 1u);
            EXPECT_TRUE(recorder.shown[0].about);
            EXPECT_EQ(recorder.shown[0].live, 1);
            EXPECT_FALSE(recorder.shown[0].shownBefore);
            EXPECT_EQ(LiveAboutBoxes(), 0);
        }
    }
}

TEST_F(TrayWindow, AboutBoxShowsNameAndVersionAndOkClosesIt) {
    CreateOnRecordingLink();
    ShowAndTick();
    // The program's own modal window, closed with its OK button.
    TPrompter* recording = SetPrompter(nullptr);
    QString caption;
    QSize size;
    QStringList texts;
    // The zero-delay timer fires only once the modal loop is running, so it finds the box as the
    // active modal widget. Its click on OK ends that loop, and About1's trigger then returns.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<dialogs::TFormAbout*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        size = box->size();
        texts = {box->ProductName->text(), box->Label3->text(), box->OKButton->text()};
        EXPECT_TRUE(box->ProductName->font().bold() && box->ProductName->font().italic());
        QTest::mouseClick(box->OKButton, Qt::LeftButton);
    });
    form_->About1->trigger();
    // The recording prompter taken out above is put back as soon as the box has closed.
    SetPrompter(recording);
    EXPECT_EQ(caption, QStringLiteral("About this system"));
    EXPECT_EQ(size, QSize(294, 228));
    EXPECT_EQ(texts, QStringList({"Voltiq", "Ver: 3.4", "OK"}));
    EXPECT_EQ(LiveAboutBoxes(), 0);
}

TEST_F(TrayWindow, MinHidesTheWindowInTheTrayOnlyWhenSpelledExactly) {
    struct Case {
        const char* argument;
        bool hidden;
    };
    // Only the exact spelling "-Min" hides the window into the tray; "-min" leaves it shown. In
    // both cases Show1 leaves the window visible.
    for (const Case& c : {Case{"-Min", true}, Case{"-min", false}}) {
        SCOPED_TRACE(c.argument);
        CreateOnRecordingLink(1, {QStringLiteral("voltiq"), QString::fromLatin1(c.argument)});
        ShowAndTick();
        EXPECT_EQ(form_->isVisible(), !c.hidden);
        EXPECT_FALSE(form_->isVisible() && form_->isMinimized());
        // A window hidden by "-Min" keeps its display timer.
        EXPECT_TRUE(form_->TimerShowChart->Enabled());
        form_->Show1->trigger();
        EXPECT_TRUE(form_->isVisible());
        form_->close();
        Serve();
        form_.reset();
    }
}

TEST_F(NoTrayHost, MinAndHideLeaveAWindowThatCanBeBroughtBack) {
    // Without a tray host, "-Min" and Hide1 minimize the window instead of hiding it, so it stays
    // reachable from the task bar.
    CreateOnRecordingLink(1, {QStringLiteral("voltiq"), QStringLiteral("-Min")});
    ShowAndTick();
    EXPECT_TRUE(form_->isVisible());
    EXPECT_TRUE(form_->isMinimized());
    // As the task bar brings it back; the display timer leaves it there.
    form_->showNormal();
    Run(1200);
    EXPECT_TRUE(form_->isVisible());
    EXPECT_FALSE(form_->isMinimized());
    form_->close();
    Serve();
    form_.reset();

    CreateOnRecordingLink();
    ShowAndTick();
    form_->Hide1->trigger();
    Run(1200);
    EXPECT_TRUE(form_->isVisible());
    EXPECT_TRUE(form_->isMinimized());
    form_->Show1->trigger();
    EXPECT_TRUE(form_->isVisible());
    EXPECT_FALSE(form_->isMinimized());
}

}  // namespace

// The suite's display: its own Xvfb, so that suites run side by side and CI
// needs no display of its own.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display, so it returns before Xvfb is started.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    return x_session::OnOwnDisplay(false, [&](const std::string& display) {
        displayName = display;
        // The QApplication is built inside the callback so that it connects to the suite's own
        // display, whose name is stored first for the fixtures.
        QApplication app(argc, argv);
        return RUN_ALL_TESTS();
    });
}
