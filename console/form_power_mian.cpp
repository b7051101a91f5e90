// The main window's creation, first show and close, its platform message
// window, and its settings readers and writer.
#include "form_power_mian.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <exception>

#include "bridge/prompter.h"
#include "bridge/qt_bridge.h"
#include "data/config_ini.h"
#include "data/data_moddul_ado.h"
#include "data/date_time_text.h"
#include "device/portix_binding.h"
#include "link/portix.h"
#include "logic/control_mode.h"
#include "picture_file.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "program.h"
#include "storage_notice.h"
#include "widgets/timage.h"

// The one main window while it exists: the constructor sets it before anything else runs, and the
// destructor clears it only while it still points at this instance.
TFormPowerMian* FormPowerMian = nullptr;

namespace {
// WindowProc matches a WM_TIMER's wParam against these ids to pick the timer to fire, so the two
// must differ.
constexpr plat::UINT_PTR kTimerSendId = 1;
constexpr plat::UINT_PTR kTimerShowChartId = 2;
constexpr plat::UINT kDisplayIntervalMs = 400;
// Starting poll interval only; LoadCommSettings replaces it with the configured one, and
// WriteCloseSettings stores whatever the timer holds at close.
constexpr plat::UINT kDefaultPollIntervalMs = 400;

const QString kVersionText = QStringLiteral("Voltiq VER:3.4");
const QString kLoginEvent = QStringLiteral("Login to System!");
const QString kLogoutEvent = QStringLiteral("Logout to System!");
const QString kManager = QStringLiteral("Manager");
}  // namespace

// The order matters: the message window exists before the timers that are bound to handle_, and
// the layout exists before the storage notice (which needs StatusBar1) and the connections.
// FormCreate runs last under Guard, so an error in it is shown and the window is still built.
TFormPowerMian::TFormPowerMian(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), arguments_(arguments) {
    FormPowerMian = this;
    setObjectName(QStringLiteral("FormPowerMian"));
    bridge::Install();
    handle_ = plat::CreateMessageWindow(
        "FormPowerMian",
        [this](plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
            // While handle_ is null (before CreateMessageWindow's result is stored, and from the
            // destructor's exchange on) messages get default handling, so WindowProc never runs
            // without a window.
            if (handle_ == nullptr) {
                return plat::DefWindowProc(hwnd, msg, wParam, lParam);
            }
            return WindowProc(msg, wParam, lParam);
        });
    // Each tick goes through Guard, so an exception ends that tick only and the timer keeps
    // running.
    TimerSend = new TWindowTimer(handle_, kTimerSendId, kDefaultPollIntervalMs,
                                 [this] { Guard([this] { TimerSendTimer(); }); });
    TimerShowChart = new TWindowTimer(handle_, kTimerShowChartId, kDisplayIntervalMs,
                                      [this] { Guard([this] { TimerShowChartTimer(); }); });
    BuildLayout();
    storageNotice_ = std::make_unique<TStorageNotice>(this, StatusBar1, PANEL_VERSION);
    ConnectShell();
    ConnectControls();
    Guard([this] { FormCreate(); });
}

TFormPowerMian::~TFormPowerMian() {
    // The timers are freed before the message window they are bound to is destroyed.
    delete std::exchange(TimerSend, nullptr);
    delete std::exchange(TimerShowChart, nullptr);
    if (handle_ != nullptr) {
        plat::DestroyWindow(std::exchange(handle_, nullptr));
    }
    if (FormPowerMian == this) {
        FormPowerMian = nullptr;
    }
}

// A std::exception shows its what() text, read as UTF-8; anything else thrown shows "Unknown
// error". The exception never leaves Guard.
void TFormPowerMian::Guard(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        Prompter().ShowError(QString::fromUtf8(error.what()));
    } catch (...) {
        Prompter().ShowError(QStringLiteral("Unknown error"));
    }
}

plat::LRESULT TFormPowerMian::WindowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (msg == plat::WM_TIMER) {
        // Only the timer whose id equals wParam fires; a WM_TIMER with any other id is swallowed
        // and still returns 0.
        for (TWindowTimer* timer : {TimerSend, TimerShowChart}) {
            if (timer != nullptr && timer->Id() == wParam) {
                timer->Fire();
            }
        }
        return 0;
    }
    // Before BindLinkLibrary registers the message, WM_LINK_NOTIFY is 0; the first test keeps
    // message 0 from being taken for a link notice.
    if (WM_LINK_NOTIFY != 0 && msg == WM_LINK_NOTIFY) {
        TMessage message{msg, wParam, lParam, 0};
        Guard([&] { DefaultHandler(message); });
        // The handler reports back through message.Result, which becomes the procedure's return
        // value.
        return message.Result;
    }
    if (msg == WM_SYSCOMMAND || msg == WM_TRAY_NOTIFY) {
        TMessage message{msg, wParam, lParam, 0};
        Guard([&] { msg == WM_SYSCOMMAND ? WMSysCommand(message) : WMTrayIcon(message); });
        return message.Result;
    }
    return plat::DefWindowProc(handle_, msg, wParam, lParam);
}

// ---- Creation, first show and close ----

void TFormPowerMian::FormCreate() {
    // One reading of Config.ini is shared by every reader during creation. The scope guard drops
    // it on any exit, including an exception, so Config() reads the file afresh afterwards.
    creationConfig_ = data::ConfigIni(ProgramFolder()).Loaded();
    const auto readersDone = qScopeGuard([this] { creationConfig_.reset(); });
    BindLinkLibrary();
    TakeLocaleNumbers();
    InitSaveInterval();
    AppendAboutItem();
    AddTrayIcon();
    NoteStartScreen();
    FirstShowPending = true;
    LastKnobSendTick = plat::GetTickCount();
    NoSupplyDefined = true;
    // The display timer is switched on below, once the meters exist.
    ApplyScreenModeSetting();
    LastSaveTick = plat::GetTickCount();
    SeedDefaultsAtStart();
    // Nothing may draw on meters that do not exist yet.
    InitMeters();
    TimerShowChart->SetEnabled(true);
    LogInFirstUser();
    SetLinkDefaults();
    SetControlItemSilently();
    ModeCommandPending = false;
    ModeCommandCount = 0;
    ApplyTrayArgument();
    LoadLogo();
}

// The notice's message first, then the library, then our window.
void TFormPowerMian::BindLinkLibrary() {
    WM_LINK_NOTIFY = plat::RegisterWindowMessage(portix::kNoticeMessage);
    LoadPortDll();
    DllSetWinHandle(handle_);
}

void TFormPowerMian::TakeLocaleNumbers() {
    const QLocale locale;
    // The separator is the second character of the locale's text for 1.1, e.g. "1,1" gives "," and
    // "1.1" gives ".".
    DecimalSep = locale.toString(1.1).trimmed().mid(1, 1);
    // VolValue starts at 0.1 in the locale's form, e.g. "0,1".
    VolValue->setText(locale.toString(0.1));
}

void TFormPowerMian::NoteStartScreen() {
    // Without a primary screen both stay 0, and a width of 0 counts as "not 800" for the screen
    // mode switch.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        StartScreenWidth = screen->size().width();
        StartScreenHeight = screen->size().height();
    }
}

void TFormPowerMian::ApplyScreenModeSetting() {
    Use800X600 = ReadUse800X600();
    // The switch happens only when the start width is not already 800 and the setting asks for it.
    // A 1920-wide start with Use800X600 set switches; an 800-wide start does nothing. FormClose
    // tests the same condition before restoring.
    if (StartScreenWidth != 800 && Use800X600) {
        SetDisplayMode(800, 600);
        if (screenMode_.Switched()) {
            // The window opens on the screen as the switch left it. Qt hears
            // of the new size only later, through the display's events.
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                // screen->geometry() still reports the old size here, so only its top-left corner
                // is taken and the size is given as 800x600.
                CentreOn(QRect(screen->geometry().topLeft(), QSize(800, 600)));
            }
        }
    }
}

// A database that failed to open makes the seeding fail; that was reported
// already, and the window comes up all the same.
void TFormPowerMian::SeedDefaultsAtStart() {
    try {
        // Only std::exception is caught here; anything else leaves FormCreate through the
        // constructor's Guard and skips its remaining steps.
        SeedDefaults();
    } catch (const std::exception& error) {
        ReportStartupError(QString::fromUtf8(error.what()));
    }
}

void TFormPowerMian::LogInFirstUser() {
    // Creation always logs in as "Manager", both as user type and user name, and records the login
    // event.
    UserType = kManager;
    UserName = kManager;
    PendingUserEvent.uName = UserName;
    PendingUserEvent.Event = kLoginEvent;
    LogUserEvent();
}

void TFormPowerMian::SetLinkDefaults() {
    PortName = QStringLiteral("Com1");
    ConfiguredBaud = 38400;
    // The link counts as lost from the start.
    LinkLost = true;
}

// "PC Control" without its click handler.
void TFormPowerMian::SetControlItemSilently() {
    const QSignalBlocker blocker(cbControl);
    cbControl->setCurrentIndex(voltiq::kItemPcControl);
}

// "-Min" as the exact first argument starts hidden in the tray.
void TFormPowerMian::ApplyTrayArgument() {
    // Show is offered only while the window is hidden, Hide only while it is visible. The match is
    // exact and checks position 1 only, so "-min", or "-Min" given second, starts visible.
    TrayHidden = false;
    Show1->setEnabled(false);
    Hide1->setEnabled(true);
    if (arguments_.size() > 1 && arguments_.at(1) == QStringLiteral("-Min")) {
        TrayHidden = true;
        Show1->setEnabled(true);
        Hide1->setEnabled(false);
    }
}

void TFormPowerMian::InitSaveInterval() {
    SaveInterval = 5000;
}

void TFormPowerMian::LoadLogo() {
    // A missing or unreadable logo.bmp leaves Image1's picture as built. The label's current text
    // is the default handed to ReadLogoName.
    if (const auto logo = ReadPictureFile(ProgramFolder() + QStringLiteral("/logo.bmp"))) {
        Image1->SetPicture(*logo);
    }
    Labelcommpy->setText(Config().ReadLogoName(Labelcommpy->text()));
}

void TFormPowerMian::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous shows from the window system, such as a restore from minimized, skip FormShow.
    // So does any show once the close has begun.
    if (!event->spontaneous() && !Closing()) {
        Guard([this] { FormShow(); });
    }
}

// Every programmatic show repeats the status text, the power pictures and the minimized state. The
// setpoints, curves, keypad and timers below are set on the first show only.
void TFormPowerMian::FormShow() {
    StatusBar1->SetPanelText(PANEL_VERSION, kVersionText);
    PowerOk->hide();
    // PowerError takes PowerOk's place and size, so the error picture stands where the OK one was.
    PowerError->setGeometry(PowerOk->geometry());
    PowerError->show();
    if (TrayHidden) {
        setWindowState(windowState() | Qt::WindowMinimized);
    } else {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    if (!FirstShowPending) {
        return;
    }
    FirstShowPending = false;
    // Start setpoints: 36000 mV is 36 V and 3000 mA is 3 A. The keypad starts on voltage (1) with
    // the matching maximum of 36.0.
    VolSetting = 36000;
    CurSetting = 3000;
    LastNeedleVol = 0;
    LastNeedleCur = 0;
    LastNeedlePow = 0;
    for (QWidget* chart : {ChartVol, ChartCur}) {
        chart->setProperty("MaxPointsPerPage", HISTORY_LENGTH);
    }
    KeypadQuantity = 1;
    KeypadDecimals = true;
    KeypadMax = 36.0;
    // Polling stays off and Start, Stop and their tray items stay withheld; the display timer
    // runs.
    TimerSend->SetEnabled(false);
    TimerShowChart->SetEnabled(true);
    Start->setEnabled(false);
    Stop->setEnabled(false);
    btnRun->setEnabled(false);
    btnStop->setEnabled(false);
    // A failing supply application is reported, and EndStartup still runs.
    try {
        ApplyConfiguredSupply(TApplyForm::StartUp);
    } catch (const std::exception& error) {
        ReportStartupError(QString::fromUtf8(error.what()));
    }
    EndStartup();
}

void TFormPowerMian::closeEvent(QCloseEvent* event) {
    // The close() at RunClose's end comes back here; only a close that finds Closed() true is
    // accepted. Every other request is ignored and left to the gate.
    if (Closed()) {
        event->accept();
        return;
    }
    event->ignore();
    // A close asked for while a handler waits inside (a repeated command, a
    // box) runs once that handler has finished.
    switch (closeGate_.Ask()) {
        case console::CloseGate::Asked::RunNow:
            RunClose();
            break;
        case console::CloseGate::Asked::Deferred:
            TakeModeControlsAway();
            break;
        case console::CloseGate::Asked::Ignored:
            break;
    }
}

void TFormPowerMian::RunClose() {
    // Enter refusing means a close is already under way or done, so the sequence runs at most
    // once.
    if (!closeGate_.Enter()) {
        return;
    }
    // The close serves messages while it waits for the supply; the operator
    // can no longer start anything meanwhile.
    setEnabled(false);
    pmShuct->setEnabled(false);
    // FormClose runs between Enter and Leave, so Closing() is true throughout it; the quit follows
    // only once it has returned.
    FormClose();
    closeGate_.Leave();
    close();
    QCoreApplication::quit();
}

void TFormPowerMian::FormClose() {
    // For good: nothing that runs during the close may restart them.
    TimerSend->Freeze();
    TimerShowChart->Freeze();
    // Each step has its own Guard, so one failure does not skip the hand-back, settings write,
    // screen restore or tray removal that follow.
    Guard([this] { LogOutUser(); });
    // The hand-back and link close are attempted only when the port test passed.
    if (PortTestPassed) {
        Guard([this] { HandBackAndCloseLink(); });
    }
    FreeMeterPanels();
    Guard([this] { WriteCloseSettings(); });
    if (StartScreenWidth != 800 && Use800X600) {
        // The very mode of the start, and only after a switch that happened.
        Guard([this] { RestoreDisplayMode(); });
    }
    Guard([this] { RemoveTrayIcon(); });
    UnloadLinkLibrary();
}

void TFormPowerMian::LogOutUser() {
    PendingUserEvent.uName = UserName;
    PendingUserEvent.Event = kLogoutEvent;
    LogUserEvent();
}

// A closed link sends nothing; the close's hand-back holds the line as any
// command does.
void TFormPowerMian::HandBackAndCloseLink() {
    // The hand-back frames go out before the port is closed, since they need the open link; both
    // run as one holder of the line.
    RunLineCommand(device::LineCommand::CloseHandBack, [this] {
        HandBackToFrontPanel();
        ClosePort();
    });
}

void TFormPowerMian::FreeMeterPanels() {
    for (TCHMeter* meter : {&MeterVol, &MeterCur, &MeterPow}) {
        // Each panel pointer becomes null, so anything that draws after this finds no surface.
        delete std::exchange(meter->Panel, nullptr);
    }
}

// The library's unload ends its worker thread, which must not be left
// waiting for a box meanwhile.
void TFormPowerMian::UnloadLinkLibrary() {
    bridge::DismissForeignBoxes();
    UnloadPortDll();
}

// ---- Settings file ----

data::ConfigIni TFormPowerMian::Config() const {
    // During FormCreate this returns the shared reading; otherwise a fresh ConfigIni for the
    // program folder on each call.
    return creationConfig_.value_or(data::ConfigIni(ProgramFolder()));
}

void TFormPowerMian::LoadCommSettings() {
    const data::CommSettings settings =
        data::ConfigIni(ProgramFolder())
            .LoadCommSettings(static_cast<int>(TimerSend->Interval()), PowSetting);
    TimerSend->SetInterval(static_cast<plat::UINT>(settings.pollInterval));
    PortName = settings.portName;
    ConfiguredBaud = settings.configuredBaud;
    SupplyAddress = settings.supplyAddress;
    VolSetting = settings.volSetting;
    CurSetting = settings.curSetting;
    PowSetting = settings.powSetting;
}

bool TFormPowerMian::ReadUse800X600() {
    return Config().ReadUse800X600();
}

bool TFormPowerMian::WriteCloseSettings() {
    // A snapshot of the link settings, PowSetting and the three meters' MaxValue, plus Use800X600
    // as read at creation.
    data::CloseSettings settings;
    settings.pollInterval = static_cast<int>(TimerSend->Interval());
    settings.portName = PortName;
    settings.configuredBaud = ConfiguredBaud;
    settings.supplyAddress = SupplyAddress;
    settings.powSetting = PowSetting;
    settings.volMax = MeterVol.MaxValue;
    settings.curMax = MeterCur.MaxValue;
    settings.powMax = MeterPow.MaxValue;
    settings.use800X600 = Use800X600;
    // The file is written through a new ConfigIni, not the creation's reading, which is gone by
    // the time the window closes.
    const bool written = data::ConfigIni(ProgramFolder()).WriteCloseSettings(settings);
    if (!written) {
        // The close goes on: the supply is handed back and the library
        // unloaded even when the settings cannot be kept.
        qWarning("Voltiq: could not write %s", qPrintable(data::ConfigIni(ProgramFolder()).Path()));
    }
    return written;
}

// ---- Users ----

void TFormPowerMian::LogUserEvent() {
    // Date and time are stamped when the event is logged, not when its name and text were set.
    // Without DataModdulADO the fields are still filled, but nothing is stored.
    const data::DateTimeTexts now = data::NowTexts();
    PendingUserEvent.uDate = now.date;
    PendingUserEvent.uTime = now.time;
    if (DataModdulADO != nullptr) {
        DataModdulADO->InsertUserEvent(PendingUserEvent);
    }
}

void TFormPowerMian::ConnectShell() {
    // The helper connects a button so that its handler gets the button as Sender and runs under
    // Guard. Because `this` is the connection's context, the connection ends with the window.
    const auto onClick = [this](QAbstractButton* button,
                                void (TFormPowerMian::*handler)(QObject*)) {
        connect(button, &QAbstractButton::clicked, this,
                [this, button, handler] { Guard([&] { (this->*handler)(button); }); });
    };
    onClick(btnRun, &TFormPowerMian::btnRunClick);
    onClick(btnStop, &TFormPowerMian::btnStopClick);
    onClick(btnSetting, &TFormPowerMian::btnSettingClick);
    onClick(btnConfig, &TFormPowerMian::btnConfigClick);
    onClick(btnReport, &TFormPowerMian::btnReportClick);
    onClick(btnClose, &TFormPowerMian::btnCloseClick);
    onClick(btnUserLogin, &TFormPowerMian::btnUserLoginClick);
    onClick(btnUserLogout, &TFormPowerMian::btnUserLogoutClick);
    onClick(btnUserManage, &TFormPowerMian::btnUserManageClick);
    onClick(Button1, &TFormPowerMian::Button1Click);
    connect(Image1, &TImage::clicked, this, [this] { Guard([this] { Image1Click(Image1); }); });
    // activated is emitted only for the user's own choice, so selecting an item in code does not
    // run ListBoxPowerClick.
    connect(ListBoxPower, &QComboBox::activated, this,
            [this] { Guard([this] { ListBoxPowerClick(ListBoxPower); }); });
    const auto onAction = [this](QAction* action, void (TFormPowerMian::*handler)(QObject*)) {
        connect(action, &QAction::triggered, this,
                [this, action, handler] { Guard([&] { (this->*handler)(action); }); });
    };
    onAction(Show1, &TFormPowerMian::Show1Click);
    onAction(Hide1, &TFormPowerMian::Hide1Click);
    onAction(Start, &TFormPowerMian::StartClick);
    onAction(Stop, &TFormPowerMian::StopClick);
    onAction(About1, &TFormPowerMian::About1Click);
    onAction(CloseMenu, &TFormPowerMian::CloseMenuClick);
    // The painter is valid only during this call. An error while painting panel 5 is shown through
    // Guard instead of leaving the paint.
    StatusBar1->OnDrawPanel = [this](TStatusBar* bar, QPainter& canvas, int panel,
                                     const QRect& rect) {
        Guard([&] { StatusBar1DrawPanel(bar, canvas, panel, rect); });
    };
}
