// The main window TFormPowerMian: every field and handler of the console's
// main window in one class, so that the units that give them behaviour can
// be written side by side:
//   form_power_mian.cpp           start-up, close, message window, settings
//   form_power_mian_layout.cpp    the layout: regions, controls, status bar, tray menu
//   form_power_mian_link.cpp      frames, poll cycle, replies, link watch, supply table
//   form_power_mian_controls.cpp  meters, read-outs, curves, knobs, keypad, control mode
//   form_power_mian_tray.cpp      tray, About box, screen mode
//   form_power_mian_users.cpp     log-in, log-out, user administration
//   supply_application.cpp        the selected supply applied (configured or picked)
//   keypad_panel.cpp              the keypad's state with its load and store
//   form_power_mian_windows.cpp   the settings and supply registration windows
//
// Controls that other units replace (read-outs, meters, curves, knobs, keypad
// keys) are held through base-class pointers and made by the factories
// Create*() in form_power_mian_controls.cpp; the layout only places them.
// Every control carries its design name as objectName.
//
// ---- Re-entrancy: which handlers run inside which waits ----
//
// The GUI thread waits in four ways, and every one of them serves events, so
// handlers run inside the handler that waits:
//   WaitMs              a nested loop: Qt events (every click, key, knob,
//                       close request, signal), both timers (poll frame,
//                       display tick with its set-mode frames and the
//                       lost-link hand-back) and the link's notices (replies).
//                       Used by SendCommandRepeated (three frames 100 ms
//                       apart: set-values, supply change, close), Stop
//                       and FinishModeCommand.
//   boxes and windows   Prompter's boxes and modal windows run the same loop;
//                       so do the link library's boxes shown for its worker.
//   open/close of link  DllOpenComm/DllCloseComm wait for the link's worker
//                       and serve only what is sent to this thread: replies
//                       (HandleReply) and the worker's box requests.
//   the close           FormClose sends the hand-back command (WaitMs) and
//                       closes the link, with both timers frozen.
//
// What guards what:
//   Commands            (CommandFlow) the one owner of the line. Every command
//                       that writes frames, opens or closes the link holds it
//                       for its whole span: OK and a knob release
//                       (SetValues), a pick with its hand-back and its stop
//                       (SupplyPick), Start, Stop, Setting from its stop to
//                       the end of its window and reload (SettingWindow), the
//                       configured supply's port test at the first show and
//                       after Power Setting, with the polled supply's
//                       hand-back before it (SupplyReload), the close's
//                       hand-back. A closed link is written nothing. The display
//                       tick's queued set-mode frames hold back while a
//                       repeated command's frames go out, and a repeated
//                       command lets a queued set-mode command finish first,
//                       then keeps the gap after its last frame: the port
//                       keeps one waiting frame, so no two leave in one
//                       instant. Only Start and Stop's steps write PollWanted
//                       (also where a pick, Setting or a reload stops, and a
//                       reload that leaves the link closed, as Stop does).
//   SetpointSend        (ReentryGuard) the OK hold: a key that asks for OK
//                       during a set-values send is noted, and OK is enabled
//                       again when the command is out.
//   supply change       (ReentryGuard, supply_application.h) a second pick
//                       inside a pick is refused and the list keeps showing
//                       the first; the table cannot change during its wait,
//                       since a reload waits for the line.
//   closeGate_          (CloseGate) a close asked for inside a wait runs once
//                       the outermost wait has ended; until then every box and
//                       modal window answers at once (the bridge's dismissal).
//   timers frozen       nothing that runs during the close restarts them.
//   foreign boxes       dismissed before the link is opened or closed: the
//                       worker may be waiting for one, and nobody could
//                       answer it while this thread waits for the worker.
//   CommWnd::Closing    (link/) a close of the port that serves messages
//                       counts its depth; nothing may start a worker or queue
//                       a write on the port that is going away.
//
// What the operator asks for while a command holds the line:
//   asked \ inside      OK / knob    pick         any other    mode queued, no
//                       release                   holder (*)   holder, nothing
//                                                              waiting (**)
//   OK, knob release    refused      refused      refused      waits for it
//   pick                refused,     refused,     refused,     waits for it
//                       box back     box kept     box back
//   Start, Stop (also   queued       queued       queued       runs (Stop
//   the tray's items)                                          sends them)
//   Setting, Power      queued       queued       queued       opens (the
//   Setting, About (logo,                                      ticks send
//   tray, header menu),                                        them; Stop
//   Report, log-in,                                            waits for
//   user administration                                        them)
//   Quit                the close is asked for at once, its Stop queued
//   close box, tray's   the close is asked for (closeGate_); a Stop queued
//   Quit                still runs
//   mode choice         queued, goes out after the frames of the command
//   knob turn, keypad   run at once: they change setpoints and texts only
//   keys, log-out,      (what the holder's later frames carry; the rights
//   Show, Hide          that a queued entry is checked against; Hide stops
//                       the display ticks, but a wait for set-mode frames
//                       holds them on until the frames are out)
// (*) Start, Stop (its waits), Setting from its Stop to its window's end, a
// reload (its hand-back, port test and boxes), the close's hand-back.
// (**) While entries wait (a window the queue opened is up) or the
// registration window is up, Start, Stop and the windows are queued as
// inside a holder: they run after the entries asked before them, or after
// the registration window's reload, which would undo a Start run meanwhile.
// "Refused" is what a second OK always met: nothing is sent. "Queued": one
// queue (CommandFlow::Defer) in the order asked, an entry asked again while
// it waits kept once. When a holder ends (RunLineCommand), and when the
// registration window's reload is done, it runs the waiting entries one at a
// time from the front, as long as the front one was asked for since it
// began; an older one belongs to a run of the queue still under way below it
// (an entry's own command, or a command started in a window the queue
// opened), which takes it and what follows once that entry is done:
// everything runs in the order asked. Each is checked when its turn comes
// and dropped unless its button or menu item is still offered (Start after
// a port that failed its test is not; the tray's Start asks for a passed
// port test then; a log-out disables what the rights withhold) and no close
// is on its way; a Stop always runs while Stop is offered.
// Quit asks for the close before its Stop; from a close asked for (Quit,
// the close box, the tray's Quit) nothing new runs but a Stop and the close,
// queued or not, the mode controls are taken away (a mode chosen during that
// Stop would go out before the close), and Power Setting's window dismissed
// by it skips its reload. The close runs after the outermost wait
// (closeGate_), then its hand-back holds the line like any command, with the
// display ticks frozen. Boxes a command shows itself belong to it and run
// inside it. A holder that fails runs what was asked during it before its
// error is shown.
// Setting holds the line itself from its Stop to the end of its window and
// reload, so its window finds the link closed and a second Setting meanwhile
// is dropped; Power Setting's window opens while the line is free (polling
// goes on) and its reload holds the line after the window has closed: it
// hands the polled supply back first, as Stop does, and shows what Stop
// leaves from the moment the link closes, its boxes included.
//
// The rule for a new handler: if it waits (WaitMs, a box, a window, an open
// or close of the link), anything may change during the wait, so read state
// again after it and keep no pointer into SupplyTable or a widget across it;
// a command that writes frames runs through RunLineCommand and, when the
// line is held, is refused or waits as the table says;
// if a second run inside the first would interleave frames or state, hold a
// ReentryGuard for the span and make the handlers it can meet refuse or note;
// never close or free anything from inside a wait (ask for close(), the gate
// defers it); dismiss foreign boxes before a call that waits for the link's
// worker; connect it through Guard so an error ends only that handler.
#pragma once

#include <QColor>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "close_gate.h"
#include "data/config_ini.h"
#include "data/records.h"
#include "device/command_flow.h"
#include "device/frames.h"
#include "device/supply_apply.h"
#include "device/supply_table.h"
#include "keypad_panel.h"
#include "logic/screen_mode_switch.h"
#include "meter_dials.h"
#include "platform/types.h"
#include "reentry_guard.h"
#include "supply_application.h"
#include "widgets/status_bar.h"
#include "window_timer.h"

class QAbstractButton;
class QAbstractSlider;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QToolButton;
class TImage;
class TStorageNotice;

// Registered for "CommDLLPORTIX" when the main window is created; 0 before.
inline plat::UINT WM_LINK_NOTIFY = 0;

// A window message as the main window's handlers see it.
struct TMessage {
    plat::UINT Msg = 0;
    plat::WPARAM WParam = 0;
    plat::LPARAM LParam = 0;
    plat::LRESULT Result = 0;
};

// One analog meter: its drawing surface and scale.
struct TCHMeter {
    QWidget* Panel = nullptr;  // drawing surface, owned by the main window; null once freed
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    QString PictureName;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t PanelHeight = 0;
    QString UnitLetter;  // "V", "A" or "W"
    QColor WarnColor;
    QColor AlarmColor;
    std::int32_t MaxValue = 0;
    double Step = 0;  // MaxValue / Span
    std::int32_t StartAngle = 45;
    std::int32_t Span = 90;
    std::int32_t Value = 0;
};

// Histories behind the curves: entry 0 is the oldest, entry 99 the newest.
constexpr int HISTORY_LENGTH = 100;
using THistory = std::array<double, HISTORY_LENGTH>;

// Tray and system-menu identifiers. WM_TRAY_NOTIFY carries TRAY_ICON_ID as
// wParam and the mouse message as lParam.
constexpr int TRAY_ICON_ID = 200;
constexpr plat::UINT WM_TRAY_NOTIFY = 0x0400 + 100;
constexpr int SYSMENU_ABOUT_ID = 160;
constexpr plat::UINT WM_SYSCOMMAND = 0x0112;
constexpr plat::LPARAM WM_LBUTTONDOWN = 0x0201;
constexpr plat::LPARAM WM_LBUTTONDBLCLK = 0x0203;
constexpr plat::LPARAM WM_RBUTTONDOWN = 0x0204;
constexpr plat::LPARAM WM_MBUTTONDOWN = 0x0207;

// Status bar panels.
constexpr int PANEL_SUPPLY = 0;
constexpr int PANEL_ADDRESS = 1;
constexpr int PANEL_VOL_LIMIT = 2;
constexpr int PANEL_CUR_LIMIT = 3;
constexpr int PANEL_POW_LIMIT = 4;
constexpr int PANEL_LINK = 5;
constexpr int PANEL_VERSION = 6;
constexpr int PANEL_CLOCK = 7;

using TApplyForm = device::ApplyForm;

class TFormPowerMian : public QMainWindow {
    Q_OBJECT

public:
    // `arguments` as the program got them (arguments[0] is the program);
    // runs FormCreate.
    explicit TFormPowerMian(const QStringList& arguments, QWidget* parent = nullptr);
    ~TFormPowerMian() override;

    // The platform message window that stands for this window: its handle
    // goes to SetWinHandle and its procedure hands WM_LINK_NOTIFY to
    // DefaultHandler.
    plat::HWND Handle() const { return handle_; }

    // Runs one event handler: an exception that leaves it ends the handler
    // and is shown in the application's error box.
    static void Guard(const std::function<void()>& handler);

    // True once FormClose has begun, and once it has ended.
    bool Closing() const { return closeGate_.Closing(); }
    bool Closed() const { return closeGate_.Closed(); }
    // True from an open of the link that succeeded until the link is closed.
    bool LinkOpen() const { return linkOpen_; }
    // True once a close was asked for (Quit, the close box, the tray's
    // Quit): nothing new runs from then but a Stop and the close.
    bool CloseOnItsWay() const;

    // ---- Program start-up and main window life cycle ----
    void FormCreate();
    void FormShow();
    void FormClose();
    void InitSaveInterval();
    void LoadLogo();

    // ---- Device frames and the poll cycle ----
    void TimerSendTimer();
    void SendCommandFrame();
    void SendFrame(const std::uint8_t* buffer, std::uint16_t length);
    void SendCommandRepeated();
    void WaitMs(int ms);
    // Waits until the gap after the last command frame has passed.
    void WaitForLineGap();
    bool OpenPort();
    bool OpenPortNumber(int port);
    void ClosePort();
    void btnRunClick(QObject* Sender = nullptr);
    void btnStopClick(QObject* Sender = nullptr);
    void btnCloseClick(QObject* Sender = nullptr);
    // Start's and Stop's own steps, for a command that holds the line and
    // starts or stops on its way (btnRunClick and btnStopClick are the
    // operator's: inside another command they wait for it to end).
    void StartCommunication();
    void StopCommunication();
    // What Stop leaves shown: Start offered, Stop withheld, "Stop ...", the
    // poll timer off and not wanted. Also after a reload that left the link
    // closed.
    void ShowStopped();
    // The supply back under its front panel: three set-mode frames with mode
    // 0 to the address in SupplyAddress. The pick and the close end with it.
    void HandBackToFrontPanel();
    // Runs `body` as `command`, the one holder of the line; the caller has
    // found the line free. What is asked for meanwhile runs after it.
    void RunLineCommand(device::LineCommand command, const std::function<void()>& body);
    // Runs `body`, then what was asked for during it (also when it throws).
    void RunThenAskedMeanwhile(const std::function<void()>& body);
    void DefaultHandler(TMessage& Message);
    void OnDllMessage(plat::WPARAM code, plat::LPARAM data);
    void HandleReply(const std::uint8_t* data, std::uint16_t length);
    void SaveMeasurement(const TSaveRecords& record);
    void Trace(const QString& text);
    void Comm232OCXComm(QObject* Sender = nullptr);
    void CommPasReceiveData(QObject* Sender = nullptr);

    // ---- Link watch and display timer ----
    void TimerShowChartTimer();
    // Paints panel 5; `canvas` is the status bar's painter during the paint.
    void StatusBar1DrawPanel(TStatusBar* StatusBar, QPainter& canvas, int panel, const QRect& rect);

    // ---- Analog meters, read-outs and curves ----
    void InitMeters();
    void CreateMeter(TCHMeter& meter);
    void DrawMeterScale(TCHMeter& meter);
    void DrawMeterNeedle(const QColor& colour, TCHMeter& meter, std::int32_t value);
    void ResetMeter(TCHMeter& meter);
    void ClearHistories();
    void UpdateKnobLabels();

    // ---- Setpoint knobs and keypad ----
    void KnobVolChange(QObject* Sender = nullptr);
    void KnobCurChange(QObject* Sender = nullptr);
    void KnobVolMouseUp(QObject* Sender = nullptr);
    void KnobCurMouseUp(QObject* Sender = nullptr);
    void btnVolClick(QObject* Sender = nullptr);
    void btnCurClick(QObject* Sender = nullptr);
    void btnmVClick(QObject* Sender = nullptr);
    void btnmAClick(QObject* Sender = nullptr);
    void btnKMaxVClick(QObject* Sender = nullptr);
    void btnKMaxAClick(QObject* Sender = nullptr);
    // All eleven digit and separator keys; the key is told by its "Tag" property.
    void btnK7Click(QObject* Sender);
    void btnKBackClick(QObject* Sender = nullptr);
    void btnKClearClick(QObject* Sender = nullptr);
    void btnKOkClick(QObject* Sender = nullptr);
    void VolValueChange(QObject* Sender = nullptr);
    void CurValueChange(QObject* Sender = nullptr);
    bool ValueWithinMax(const QString& text, double max);
    // The keypad's unit set up again for a newly chosen supply.
    void ResetKeypadForSupply();

    // ---- Control mode and output switching ----
    void cbControlClick(QObject* Sender = nullptr);
    void btnPowerSwitchClick(QObject* Sender = nullptr);
    void btnPowerControlClick(QObject* Sender = nullptr);

    // ---- Supply table and supply selection ----
    bool LoadSupplyTable();
    QString GetPowerName(std::uint8_t address);
    void ApplyConfiguredSupply(TApplyForm form);
    void Button1Click(QObject* Sender = nullptr);
    void ListBoxPowerClick(QObject* Sender = nullptr);
    void SeedDefaults();
    void btnSettingClick(QObject* Sender = nullptr);
    void btnConfigClick(QObject* Sender = nullptr);
    void btnReportClick(QObject* Sender = nullptr);

    // ---- Settings file ----
    // Config.ini for a reader: while the window is created, the one reading
    // that creation's steps share; else the file as it is now.
    data::ConfigIni Config() const;
    void LoadCommSettings();
    bool ReadUse800X600();
    // FormClose's write of the eleven [Config] keys; false when it failed.
    bool WriteCloseSettings();

    // ---- Users and roles ----
    void LogUserEvent();
    void btnUserLoginClick(QObject* Sender = nullptr);
    void btnUserLogoutClick(QObject* Sender = nullptr);
    void btnUserManageClick(QObject* Sender = nullptr);

    // ---- Tray icon, About box and screen mode ----
    void AppendAboutItem();
    void WMSysCommand(TMessage& Message);
    void WMTrayIcon(TMessage& Message);
    void AddTrayIcon();
    void RemoveTrayIcon();
    void SetDisplayMode(std::uint16_t width, std::uint16_t height);
    void Show1Click(QObject* Sender = nullptr);
    void Hide1Click(QObject* Sender = nullptr);
    void StartClick(QObject* Sender = nullptr);
    void StopClick(QObject* Sender = nullptr);
    void About1Click(QObject* Sender = nullptr);
    void CloseMenuClick(QObject* Sender = nullptr);
    void Image1Click(QObject* Sender = nullptr);
    // FormClose's way back to the screen mode of the start, after a switch.
    void RestoreDisplayMode();
    // True while a tray shows our icon, so a hidden window can come back.
    bool TrayReachable() const;
    // The display timer's visibility rule: hidden in the tray while
    // TrayHidden and a tray is there, shown otherwise.
    void KeepTrayVisibility();

    // ---- Main window state ----
    // Selected supply and its limits.
    QString SupplyName;               // at most 30 characters
    std::int32_t SupplyAddress = 0;   // frames carry its low byte
    std::uint8_t SelectedSupply = 0;  // index into SupplyTable
    std::uint32_t VolLimit = 0;       // whole volts
    std::int32_t CurLimit = 0;        // 0.1 A
    std::uint32_t PowLimit = 0;       // mW
    device::SupplyTable SupplyTable;  // entry i is ListBoxPower's item i
    // Setpoints.
    std::int32_t VolSetting = 0;  // mV
    std::int32_t CurSetting = 0;  // mA
    std::int32_t PowSetting = 0;  // mW
    // Keypad: its state lives with its load and store in keypad_; these
    // names refer to it.
private:
    console::KeypadPanel keypad_{*this};

public:
    std::uint8_t& KeypadQuantity{keypad_.Quantity()};  // 1 voltage, 2 current
    bool& KeypadDecimals{keypad_.Decimals()};
    double& KeypadMax{keypad_.Max()};
    std::uint8_t& KeypadMaxLength{keypad_.MaxLength()};
    // Commands: the line's one owner holds their fields; these names refer
    // to them.
    device::CommandFlow Commands;
    std::int32_t& CommandCode{Commands.CommandCode()};
    std::uint8_t& ModeByte{Commands.ModeByte()};
    bool& ModeCommandPending{Commands.ModeCommandPending()};
    std::uint8_t& ModeCommandCount{Commands.ModeCommandCount()};
    bool& PollWanted{Commands.PollWanted()};
    // The OK hold: while a set-values command is being sent, the keypad
    // noted that it asks for OK, which comes back when the command is out.
    console::ReentryGuard<bool> SetpointSend;
    // Frames and replies.
    device::Frame TxFrame{};
    plat::DWORD LastReplyTick = 0;
    THistory VolHistory{};  // mV
    THistory CurHistory{};  // mA
    TSaveRecords Measurement;
    bool CurAlarmShown = false;
    bool PowAlarmShown = false;
    bool LinkLost = true;
    // Meters and the needle values last drawn.
    TCHMeter MeterVol;
    TCHMeter MeterCur;
    TCHMeter MeterPow;
    std::int32_t LastNeedleVol = 0;
    std::int32_t LastNeedleCur = 0;
    std::int32_t LastNeedlePow = 0;
    // Shell.
    bool TrayHidden = false;
    bool FirstShowPending = true;
    bool NoSupplyDefined = true;
    bool PortTestPassed = false;
    QString PortName = QStringLiteral("Com1");  // at most 5 characters
    std::int32_t ConfiguredBaud = 38400;
    std::int32_t SaveInterval = 5000;  // ms
    plat::DWORD LastSaveTick = 0;
    plat::DWORD LastKnobSendTick = 0;
    QString DecimalSep = QStringLiteral(".");
    // DecimalSep as one character, '.' while it is empty.
    QChar DecimalSepChar() const { return DecimalSep.isEmpty() ? QChar(u'.') : DecimalSep.at(0); }
    // Users.
    QString UserName;  // at most 20 characters
    QString UserType;  // "Manager", "General" or "Lowest"
    TUserEvent PendingUserEvent;
    // Screen mode and tray.
    std::int32_t StartScreenWidth = 0;
    std::int32_t StartScreenHeight = 0;
    bool Use800X600 = false;  // as read at creation
    QSystemTrayIcon* TrayIcon = nullptr;

    // ---- Controls (objectName = the name) ----
    // Timers.
    TWindowTimer* TimerSend = nullptr;       // poll timer, interval Speed
    TWindowTimer* TimerShowChart = nullptr;  // display timer, 400 ms
    // Header.
    QFrame* PanelHeader = nullptr;
    QToolButton* btnRun = nullptr;
    QToolButton* btnStop = nullptr;
    QToolButton* btnSetting = nullptr;
    QToolButton* btnConfig = nullptr;
    QToolButton* btnReport = nullptr;
    QToolButton* btnClose = nullptr;
    QToolButton* btnUserLogin = nullptr;   // hidden
    QToolButton* btnUserLogout = nullptr;  // hidden
    QToolButton* btnUserManage = nullptr;  // hidden
    TImage* Image1 = nullptr;              // logo
    QLabel* Label8 = nullptr;
    QLabel* Labelcommpy = nullptr;
    QPushButton* Button1 = nullptr;  // hidden and disabled
    // Read-outs: three-digit panels in pairs (whole units, thousandths).
    QWidget* LedVolReadH = nullptr;
    QWidget* LedVolReadL = nullptr;
    QWidget* LedCurReadH = nullptr;
    QWidget* LedCurReadL = nullptr;
    QWidget* LedPowerReadH = nullptr;
    QWidget* LedPowerReadL = nullptr;
    QWidget* LedVolSettingH = nullptr;
    QWidget* LedVolSettingL = nullptr;
    QWidget* LedCurSettingH = nullptr;
    QWidget* LedCurSettingL = nullptr;
    QWidget* LedPowerWriteH = nullptr;
    QWidget* LedPowerWriteL = nullptr;
    // Meters: frames and the hidden panel that gives the surfaces' left edge
    // and size. The surfaces belong on PV1's parent, as the frames do.
    QFrame* MMBorderVol = nullptr;
    QFrame* MMBorderCur = nullptr;
    QFrame* MMBorderPow = nullptr;
    QWidget* PV1 = nullptr;
    // Alarm and link-state pictures.
    TImage* AlarmCur = nullptr;
    TImage* AlarmPow = nullptr;
    TImage* FlagRed = nullptr;   // hidden source
    TImage* FlagBlue = nullptr;  // hidden source
    TImage* PowerOk = nullptr;
    TImage* PowerError = nullptr;
    TImage* ImageRight = nullptr;  // status bar icons, hidden until used
    TImage* ImageError = nullptr;
    TImage* ImageStop = nullptr;
    // Supply and control mode.
    QComboBox* ListBoxPower = nullptr;
    QComboBox* cbControl = nullptr;
    QLabel* LabelControl = nullptr;  // "Self" or "PC"
    QLabel* LabelOnOff = nullptr;    // "Off" or "On"
    TImage* btnPowerControl = nullptr;
    TImage* btnPowerSwitch = nullptr;
    TImage* ImageControl = nullptr;
    TImage* ImageSwitch = nullptr;
    TImage* PowerOn = nullptr;  // hidden sources
    TImage* PowerOff = nullptr;
    TImage* ImageOn = nullptr;
    TImage* ImageOff = nullptr;
    // Knobs and their fields.
    QAbstractSlider* KnobVol = nullptr;
    QAbstractSlider* KnobCur = nullptr;
    QLineEdit* VolValue = nullptr;
    QLineEdit* CurValue = nullptr;
    std::array<QLabel*, 5> LabelVol{};  // LabelVol01 .. LabelVol05
    std::array<QLabel*, 5> LabelCur{};  // LabelCur01 .. LabelCur05
    // Curves; the first show sets their property "MaxPointsPerPage" to 100.
    QWidget* ChartVol = nullptr;
    QWidget* ChartCur = nullptr;
    // Keypad.
    std::array<QAbstractButton*, 10> btnK{};  // btnK0 .. btnK9, Tag 0..9
    QAbstractButton* btnKDot = nullptr;       // Tag 10
    QAbstractButton* btnVol = nullptr;
    QAbstractButton* BtnCur = nullptr;
    QAbstractButton* btnmV = nullptr;
    QAbstractButton* btnmA = nullptr;
    QAbstractButton* btnKMaxV = nullptr;
    QAbstractButton* btnKMaxA = nullptr;
    QAbstractButton* btnKBack = nullptr;
    QAbstractButton* btnKClear = nullptr;
    QAbstractButton* btnKOk = nullptr;
    QLabel* LabelValue = nullptr;
    QLabel* LabelFlag = nullptr;
    QLabel* LabelMax = nullptr;
    // Status bar.
    TStatusBar* StatusBar1 = nullptr;
    // Tray menu and its items.
    QMenu* pmShuct = nullptr;
    QAction* Show1 = nullptr;
    QAction* Hide1 = nullptr;
    QAction* Start = nullptr;
    QAction* Stop = nullptr;
    QAction* About1 = nullptr;
    QAction* CloseMenu = nullptr;
    TImage* OrvaneICON = nullptr;  // hidden, feeds the tray icon
    // The header's context menu, standing in for the title bar's system
    // menu; AppendAboutItem adds its one item.
    QMenu* HeaderMenu = nullptr;

    // ---- Factories of the replaceable controls (form_power_mian_controls.cpp) ----
    // A three-digit seven-segment read-out, 0 to 999.
    QWidget* CreateLedPanel(const QString& name, QWidget* parent);
    // A rotary knob; positions in steps of 0.1 V or 0.1 A.
    QAbstractSlider* CreateKnob(const QString& name, QWidget* parent);
    // A 100-point curve drawn red on black.
    QWidget* CreateCurve(const QString& name, const QString& title, QWidget* parent);
    // A keypad key showing `face`, with its hint and "Tag" property (-1 when
    // it has none).
    QAbstractButton* CreateKeypadKey(const QString& name, const QString& face, const QString& hint,
                                     int tag, QWidget* parent);
    // Connects the knobs, keypad, control box and switches to their handlers.
    void ConnectControls();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    // The window's place: centred on `area` of the screen.
    void CentreOn(const QRect& area);
    void BuildHeader(QWidget* central);
    void BuildReadouts(QWidget* central);
    void BuildMeterPlaceAndAlarms(QWidget* body);
    void BuildSupplyArea(QWidget* central);
    void BuildSwitches(QWidget* body);
    void BuildKnobs(QWidget* body);
    void BuildLowerPanel(QWidget* central);
    void BuildStatusBar();
    void BuildTrayMenu();
    void ConnectShell();
    plat::LRESULT WindowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam);
    // The close sequence, once; then the application ends.
    void RunClose();
    // FormCreate's steps, in its order.
    void BindLinkLibrary();
    void TakeLocaleNumbers();
    void NoteStartScreen();
    void ApplyScreenModeSetting();
    void SeedDefaultsAtStart();
    void LogInFirstUser();
    void SetLinkDefaults();
    void SetControlItemSilently();
    void ApplyTrayArgument();
    // FormClose's steps, in its order.
    void LogOutUser();
    void HandBackAndCloseLink();
    void FreeMeterPanels();
    void UnloadLinkLibrary();
    // What the operator asked for while the line was held (device::Asked):
    // true when `entry` was queued, or dropped with a close on its way; it
    // runs after the holder, in the order asked, if still offered then.
    bool DeferWhileHeld(device::Asked entry);
    // Start's command, for the toolbar's and the tray's Start.
    void RunStart();
    // From a close asked for (Quit, the close box, the tray's Quit): the mode
    // controls are taken away.
    void TakeModeControlsAway();
    // Whether an entry is still offered (its button or menu item enabled;
    // About always is) and the handler that runs it.
    struct AskedHandler {
        bool offered;
        void (TFormPowerMian::*run)(QObject*);
    };
    AskedHandler HandlerOf(device::Asked entry) const;
    void RunDeferredCommand(std::uint64_t since);
    // Setting's steps while it holds the line: Stop, the window, and the
    // configured supply applied again when the window was accepted.
    void RunSettingWindow();

    plat::HWND handle_ = nullptr;
    QStringList arguments_;
    console::CloseGate closeGate_{[this] { RunClose(); }};
    console::SupplyApplication supplyApplication_{*this};
    console::MeterDials meterDials_;

    // ---- Private helpers of the units that fill this class (add below) ----
    bool linkOpen_ = false;
    // Quit was pressed: its Stop and the close are all that runs from then.
    bool quitAsked_ = false;
    // The entry the queue is running now, until its handler has looked.
    std::optional<device::Asked> turn_;
    // Registration windows up whose reload is still to come.
    int reloadsAhead_ = 0;
    // Set for FormCreate's span only.
    std::optional<data::ConfigIni> creationConfig_;
    // Says when measurement rows cannot be stored.
    std::unique_ptr<TStorageNotice> storageNotice_;
    // Tray unit: the About box from every place that opens it.
    void ShowAboutBox();
    voltiq::ScreenModeSwitch screenMode_;
};

// The one main window while it exists, else null.
extern TFormPowerMian* FormPowerMian;
