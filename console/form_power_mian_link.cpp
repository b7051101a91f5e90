// Device frames, the poll cycle and replies, the link watch and display
// timer, and the supply table and supply selection of the main window.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QToolButton>
#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "bridge/prompter.h"
#include "bridge/qt_bridge.h"
#include "data/config_ini.h"
#include "data/data_moddul_ado.h"
#include "data/date_time_text.h"
#include "device/command_flow.h"
#include "device/frames.h"
#include "device/link_texts.h"
#include "device/portix_binding.h"
#include "device/reply.h"
#include "device/supply_apply.h"
#include "device/supply_table.h"
#include "dialogs/report/frm_power_event.h"
#include "form_power_mian.h"
#include "link/portix.h"
#include "logic/control_mode.h"
#include "logic/number_text.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "program.h"
#include "storage_notice.h"
#include "widgets/curve_chart.h"
#include "widgets/knob_wheel.h"
#include "widgets/led_panel.h"
#include "widgets/timage.h"

namespace {

const QString SEED_FAILED_TEXT = QStringLiteral("Failed to store the default supplies: ");

void ShowCurve(QWidget* chart, const THistory& history) {
    auto* curve = qobject_cast<voltiq::CurveChart*>(chart);
    if (curve == nullptr) {
        return;
    }
    std::array<double, HISTORY_LENGTH> points{};
    std::transform(history.begin(), history.end(), points.begin(),
                   [](double milli) { return milli / 1000; });
    curve->SetPoints(points.data(), HISTORY_LENGTH);
}

// The icons of panel 5 and the large link pictures follow the link's look.
// Kept out of the paint handler: widgets are not shown or moved while the
// status bar paints, and a hidden window gets the same state.
void ShowLinkState(TFormPowerMian& f) {
    const device::LinkLook look = device::LinkLookOf(f.TimerSend->Enabled(), f.LinkLost);
    const QRect rect = f.StatusBar1->PanelRect(PANEL_LINK);
    const QPoint at(rect.left() + 2, rect.top() + 1);
    TImage* shown = look == device::LinkLook::Good   ? f.ImageRight
                    : look == device::LinkLook::Lost ? f.ImageError
                                                     : f.ImageStop;
    for (TImage* icon : {f.ImageRight, f.ImageError, f.ImageStop}) {
        if (icon == shown) {
            icon->move(at);
        }
        icon->setVisible(icon == shown);
    }
    if (look == device::LinkLook::Good) {
        f.PowerError->hide();
        f.PowerOk->show();
    } else if (look == device::LinkLook::Lost) {
        f.PowerOk->hide();
        f.PowerError->show();
    }
}

// Lets the display timer send a queued set-mode command before the caller
// goes on (and closes the link): each tick sends one frame. The ticks go on
// while the window is hidden, before or meanwhile, so the supply gets every
// frame. On a link that is not open nothing would go out, so nothing is
// waited for.
void FinishModeCommand(TFormPowerMian& f) {
    if (!f.ModeCommandPending || f.TimerShowChart->Frozen() || !f.LinkOpen()) {
        return;
    }
    f.TimerShowChart->Hold();
    const auto release = qScopeGuard([&f] { f.TimerShowChart->Release(); });
    for (int tick = 0; f.ModeCommandPending && tick <= device::MODE_COMMAND_FRAMES; ++tick) {
        f.WaitMs(static_cast<int>(device::DISPLAY_TICK_MS));
        if (f.TimerShowChart->Frozen()) {
            break;
        }
    }
}

TDataModdulADO& Data() {
    if (DataModdulADO == nullptr) {
        throw data::DatabaseError(TDataModdulADO::kConnectFailed);
    }
    return *DataModdulADO;
}

}  // namespace

// ---- Device frames and the poll cycle ----

void TFormPowerMian::TimerSendTimer() {
    if (!TimerShowChart->Enabled()) {
        TimerShowChart->SetEnabled(true);
    }
    const std::uint8_t control =
        device::ControlByte(cbControl->currentIndex(), LabelControl->text() == voltiq::kControlSelf,
                            LabelOnOff->text() == voltiq::kOutputOn);
    TxFrame = device::PollFrame(SupplyAddress, KnobVol->value(), KnobCur->value(), control);
    SendFrame(TxFrame.data(), static_cast<std::uint16_t>(TxFrame.size()));
    StatusBar1->SetPanelText(PANEL_LINK,
                             device::NextSendingText(StatusBar1->PanelText(PANEL_LINK)));
}

// The frame of the command due: a repeated command's own code and mode byte
// while its frames go out, so that a mode chosen meanwhile cannot change
// them; otherwise the queued set-mode command's.
void TFormPowerMian::SendCommandFrame() {
    const device::CommandFlow::FrameCommand due = Commands.DueFrame();
    device::CommandValues v;
    v.supplyAddress = SupplyAddress;
    v.curSetting = CurSetting;
    v.volSetting = VolSetting;
    v.volLimit = VolLimit;
    v.powLimit = PowLimit;
    v.modeByte = due.modeByte;
    TxFrame = device::CommandFrame(static_cast<std::uint32_t>(due.code), v);
    SendFrame(TxFrame.data(), static_cast<std::uint16_t>(TxFrame.size()));
    Commands.NoteCommandFrame(plat::GetTickCount());
    // A closed link sends nothing: a stopped window keeps saying so.
    if (LinkOpen()) {
        StatusBar1->SetPanelText(PANEL_LINK,
                                 device::NextSendingText(StatusBar1->PanelText(PANEL_LINK)));
    }
}

// A closed link is written nothing: a frame for it would go nowhere.
void TFormPowerMian::SendFrame(const std::uint8_t* buffer, std::uint16_t length) {
    if (length > device::FRAME_BUFFER_SIZE || !LinkOpen()) {
        return;
    }
    Trace(device::TraceLine(buffer, length));
    DllWriteBuffToPort(buffer, length);
}

void TFormPowerMian::SendCommandRepeated() {
    // A queued set-mode command goes out whole first; while these frames go
    // out, the display tick holds its own.
    FinishModeCommand(*this);
    Commands.BeginRepeated(CommandCode);
    TimerSend->SetEnabled(false);
    // The last set-mode frame may have left this very instant; the port
    // would drop it for ours.
    WaitForLineGap();
    for (int i = 0; i < device::REPEATED_COMMAND_FRAMES; ++i) {
        SendCommandFrame();
        WaitMs(static_cast<int>(device::REPEATED_COMMAND_GAP_MS));
    }
    Commands.EndRepeated();
    // Start or Stop pressed during the waits decides, not the state before.
    TimerSend->SetEnabled(Commands.PollAfterRepeated());
}

void TFormPowerMian::WaitMs(int ms) {
    bridge::WaitServingMessages(ms);
}

void TFormPowerMian::WaitForLineGap() {
    WaitMs(static_cast<int>(Commands.HoldForGap(plat::GetTickCount())));
}

bool TFormPowerMian::OpenPort() {
    const std::optional<int> number = device::PortNumberOf(PortName);
    if (!number) {
        throw std::invalid_argument("'" + PortName.mid(3, 2).toStdString() +
                                    "' is not a valid integer value");
    }
    TimerSend->SetEnabled(false);
    if (OpenPortNumber(*number)) {
        TimerSend->SetEnabled(true);
        return true;
    }
    return false;
}

// Opening and closing wait for the link's worker thread, which may itself
// be waiting for one of its boxes: nobody could answer it during that wait.
bool TFormPowerMian::OpenPortNumber(int port) {
    bridge::DismissForeignBoxes();
    linkOpen_ = DllOpenComm(port, 9600, 0, 8, 1) > 0;
    return linkOpen_;
}

void TFormPowerMian::ClosePort() {
    bridge::DismissForeignBoxes();
    DllCloseComm();
    linkOpen_ = false;
}

void TFormPowerMian::btnRunClick(QObject*) {
    if (DeferWhileHeld(device::Asked::Start)) {
        return;
    }
    RunStart();
}

void TFormPowerMian::RunStart() {
    RunLineCommand(device::LineCommand::Start, [this] { StartCommunication(); });
}

void TFormPowerMian::StartCommunication() {
    try {
        OpenPort();
    } catch (const std::exception&) {
        StatusBar1->SetPanelText(PANEL_LINK, device::OPEN_FAILED_TEXT);
        return;
    }
    btnStop->setEnabled(true);
    btnRun->setEnabled(false);
    Stop->setEnabled(true);
    Start->setEnabled(false);
    Commands.Start();
}

void TFormPowerMian::btnStopClick(QObject*) {
    if (DeferWhileHeld(device::Asked::Stop)) {
        return;
    }
    RunLineCommand(device::LineCommand::Stop, [this] { StopCommunication(); });
}

void TFormPowerMian::StopCommunication() {
    TimerSend->SetEnabled(false);
    // Wanted off from now: the display ticks during the waits below must not
    // start polling again.
    Commands.Stop();
    if (LabelOnOff->text() == voltiq::kOutputOn) {
        btnPowerSwitchClick();
        WaitMs(1000);
    }
    if (LabelControl->text() == voltiq::kControlPc) {
        btnPowerControlClick();
        WaitMs(1000);
    }
    // The supply gets all its set-mode frames while the link is still open,
    // the last one too: the close would drop it from the port. A mode chosen
    // during that gap goes out whole as well.
    for (int round = 0; round < 2; ++round) {
        FinishModeCommand(*this);
        WaitForLineGap();
        if (!ModeCommandPending || !LinkOpen() || TimerShowChart->Frozen()) {
            break;
        }
    }
    ClosePort();
    ShowStopped();
}

void TFormPowerMian::ShowStopped() {
    btnStop->setEnabled(false);
    btnRun->setEnabled(true);
    Stop->setEnabled(false);
    Start->setEnabled(true);
    StatusBar1->SetPanelText(PANEL_LINK, device::STOP_TEXT);
    Commands.Stop();
    TimerSend->SetEnabled(false);
    PowerError->show();
    PowerOk->hide();
}

void TFormPowerMian::HandBackToFrontPanel() {
    CommandCode = device::CMD_SET_MODE;
    ModeByte = device::MODE_FRONT_PANEL;
    SendCommandRepeated();
}

void TFormPowerMian::RunLineCommand(device::LineCommand command,
                                    const std::function<void()>& body) {
    if (Commands.Busy()) {
        throw std::logic_error("a command started while another holds the line");
    }
    RunThenAskedMeanwhile([this, command, &body] {
        Commands.Take(command);
        const auto release = qScopeGuard([this] { Commands.Release(); });
        body();
    });
}

void TFormPowerMian::RunThenAskedMeanwhile(const std::function<void()>& body) {
    const std::uint64_t since = Commands.AskedSoFar();
    try {
        body();
    } catch (...) {
        RunDeferredCommand(since);
        throw;
    }
    RunDeferredCommand(since);
}

bool TFormPowerMian::DeferWhileHeld(device::Asked entry) {
    // With a close on its way nothing new is taken on but a Stop, which
    // Quit asks for itself.
    if (entry != device::Asked::Stop && CloseOnItsWay()) {
        return true;
    }
    // The queue's own run of this entry.
    if (turn_ == entry) {
        turn_.reset();
        return false;
    }
    // Entries still waiting run first, in the order asked: also what is
    // asked in a window the queue opened, where the line is free; and what is
    // asked in the registration window waits for its reload.
    if (!Commands.Busy() && !Commands.AnyDeferred() && reloadsAhead_ == 0) {
        return false;
    }
    Commands.Defer(entry);
    return true;
}

// A Stop still runs with a close on its way; a mode chosen during its waits
// would go out before the close and leave the supply under PC control.
void TFormPowerMian::TakeModeControlsAway() {
    for (QWidget* modeControl :
         std::initializer_list<QWidget*>{cbControl, btnPowerControl, btnPowerSwitch}) {
        modeControl->setEnabled(false);
    }
}

bool TFormPowerMian::CloseOnItsWay() const {
    return quitAsked_ || closeGate_.Current() != console::CloseGate::Stage::Open;
}

TFormPowerMian::AskedHandler TFormPowerMian::HandlerOf(device::Asked entry) const {
    switch (entry) {
        case device::Asked::Start:
            return {btnRun->isEnabled(), &TFormPowerMian::btnRunClick};
        case device::Asked::TrayStart:
            return {Start->isEnabled(), &TFormPowerMian::StartClick};
        case device::Asked::Stop:
            return {btnStop->isEnabled(), &TFormPowerMian::btnStopClick};
        case device::Asked::SettingWindow:
            return {btnSetting->isEnabled(), &TFormPowerMian::btnSettingClick};
        case device::Asked::PowerSettingWindow:
            return {btnConfig->isEnabled(), &TFormPowerMian::btnConfigClick};
        case device::Asked::AboutBox:
            return {true, &TFormPowerMian::About1Click};
        case device::Asked::ReportWindow:
            return {btnReport->isEnabled(), &TFormPowerMian::btnReportClick};
        case device::Asked::UserLogin:
            return {btnUserLogin->isEnabled(), &TFormPowerMian::btnUserLoginClick};
        case device::Asked::UserManage:
            return {btnUserManage->isEnabled(), &TFormPowerMian::btnUserManageClick};
    }
    throw std::logic_error("an entry without a handler");
}

// Runs the waiting entries one at a time from the front, as long as the
// front one was asked for since the mark, while this holder held the line.
// An older one belongs to a run of the queue still under way further down
// (a queued entry's own command, or a window the queue opened): that run
// takes it, and what follows it, when the entry is done; and what is asked
// while entries wait joins them (DeferWhileHeld), so everything runs in the
// order asked. Each entry is checked when its turn comes: what ran before it
// may have withdrawn it (a port that failed its test withholds Start, a
// log-out takes rights), and with a close on its way only a Stop still runs.
void TFormPowerMian::RunDeferredCommand(std::uint64_t since) {
    while (const std::optional<device::Asked> next = Commands.TakeDeferred(since)) {
        const AskedHandler handler = HandlerOf(*next);
        if (handler.offered && (*next == device::Asked::Stop || !CloseOnItsWay())) {
            const std::optional<device::Asked> outer = std::exchange(turn_, next);
            Guard([this, handler] { (this->*handler.run)(nullptr); });
            turn_ = outer;
        }
    }
}

void TFormPowerMian::btnCloseClick(QObject*) {
    // The close is asked for before Quit's Stop: from here on nothing asked
    // for runs but that Stop and the close.
    quitAsked_ = true;
    TakeModeControlsAway();
    // A Stop that fails says so, and the close still follows.
    Guard([this] { btnStopClick(); });
    close();
}

void TFormPowerMian::DefaultHandler(TMessage& Message) {
    if (WM_LINK_NOTIFY != 0 && Message.Msg == WM_LINK_NOTIFY) {
        Trace(QString::asprintf("m_WParam = %d,m_LParam=%d", static_cast<int>(Message.WParam),
                                static_cast<int>(Message.LParam)));
        OnDllMessage(Message.WParam, Message.LParam);
        return;
    }
    Message.Result = plat::DefWindowProc(Handle(), Message.Msg, Message.WParam, Message.LParam);
}

void TFormPowerMian::OnDllMessage(plat::WPARAM code, plat::LPARAM data) {
    if (code == portix::kNoticeFrame) {
        HandleReply(reinterpret_cast<const std::uint8_t*>(data),
                    static_cast<std::uint16_t>(device::FRAME_LENGTH));
    }
}

void TFormPowerMian::HandleReply(const std::uint8_t* data, std::uint16_t length) {
    if (length > device::REPLY_BUFFER_SIZE) {
        return;
    }
    if (!TimerShowChart->Enabled()) {
        TimerShowChart->SetEnabled(true);
    }
    StatusBar1->SetPanelText(PANEL_LINK,
                             device::NextReceivingText(StatusBar1->PanelText(PANEL_LINK)));
    std::array<std::uint8_t, device::REPLY_BUFFER_SIZE> reply{};
    std::copy_n(data, length, reply.begin());
    Trace(device::TraceLine(reply.data(), length));
    if (device::CheckReply(std::span(reply.data(), length), SupplyAddress) !=
        device::ReplyCheck::Accepted) {
        return;
    }

    const plat::DWORD now = plat::GetTickCount();
    LastReplyTick = now;
    const device::ResponseValues v = device::DecodeReply(
        std::span<const std::uint8_t, device::FRAME_LENGTH>(reply.data(), device::FRAME_LENGTH));
    device::ShiftIn(VolHistory, v.voltageMv);
    device::ShiftIn(CurHistory, v.currentMa);

    // Read-out pairs from the exact thousandths: a negative voltage keeps its
    // sign on the whole part, and a value beyond three cells shows the
    // overflow mark instead of stale digits. Power comes in units of 10 mW.
    const device::ReadOuts o = device::ComputeReadOuts(v);
    MeterVol.Value = o.meterVol;
    voltiq::ShowThousandths(LedVolReadH, LedVolReadL, v.voltageMv);
    MeterCur.Value = o.meterCur;
    voltiq::ShowThousandths(LedCurReadH, LedCurReadL, v.currentMa);
    MeterPow.Value = o.meterPow;
    voltiq::ShowThousandths(LedPowerReadH, LedPowerReadL, std::int64_t{v.power10mW} * 10);

    AlarmCur->setVisible(true);
    AlarmPow->setVisible(true);
    const device::AlarmChange alarms = device::UpdateAlarms(v.status, CurAlarmShown, PowAlarmShown);
    const auto showFlag = [this](TImage* alarm, device::AlarmFlag flag) {
        if (flag != device::AlarmFlag::Keep) {
            alarm->SetPicture((flag == device::AlarmFlag::Red ? FlagRed : FlagBlue)->Picture());
        }
    };
    showFlag(AlarmCur, alarms.cur);
    showFlag(AlarmPow, alarms.pow);

    const device::MeasuredValues m = device::ComputeMeasured(v);
    Measurement.PowerName = SupplyName;
    Measurement.PowerAdd = static_cast<std::uint8_t>(SupplyAddress);
    Measurement.iVoltage = m.iVoltage;
    Measurement.iCurrent = m.iCurrent;
    Measurement.iPower = m.iPower;
    Measurement.uDateTime = data::DateTimeText(data::LocalNow());
    if (device::ElapsedMoreThan(now, LastSaveTick, static_cast<std::uint32_t>(SaveInterval))) {
        LastSaveTick = now;
        SaveMeasurement(Measurement);
    }
}

void TFormPowerMian::SaveMeasurement(const TSaveRecords& record) {
    if (DataModdulADO == nullptr) {
        return;
    }
    // Polling goes on either way; a lost row is said, not kept quiet.
    if (DataModdulADO->InsertPowerData(record)) {
        storageNotice_->Stored();
    } else {
        storageNotice_->Lost(DataModdulADO->WriteErrorText());
    }
}

// Nothing is shown or kept: a place to hook a line trace while debugging.
void TFormPowerMian::Trace(const QString&) {}

void TFormPowerMian::Comm232OCXComm(QObject*) {}

void TFormPowerMian::CommPasReceiveData(QObject*) {}

// ---- Link watch and display timer ----

void TFormPowerMian::TimerShowChartTimer() {
    LinkLost = device::LinkLostAt(plat::GetTickCount(), LastReplyTick);
    ShowLinkState(*this);
    // A lost link under PC control hands the supply back to its front panel,
    // also while the window is hidden and nothing repaints.
    if (LinkLost && TimerSend->Enabled() && LabelControl->text() == voltiq::kControlPc) {
        btnPowerControlClick();
    }

    const device::CommandFlow::Tick tick = Commands.DisplayTick(TimerSend->Enabled());
    if (tick.sendModeFrame) {
        TimerSend->SetEnabled(false);
        SendCommandFrame();
    }
    TimerSend->SetEnabled(tick.pollTimer);

    KeepTrayVisibility();

    StatusBar1->SetPanelText(PANEL_CLOCK, device::ClockText(data::LocalNow()));
    ShowCurve(ChartVol, VolHistory);
    ShowCurve(ChartCur, CurHistory);

    TCHMeter* meters[] = {&MeterVol, &MeterCur, &MeterPow};
    std::int32_t* last[] = {&LastNeedleVol, &LastNeedleCur, &LastNeedlePow};
    for (TCHMeter* meter : meters) {
        DrawMeterScale(*meter);
    }
    for (int i = 0; i < 3; ++i) {
        DrawMeterNeedle(Qt::white, *meters[i], *last[i]);
    }
    for (int i = 0; i < 3; ++i) {
        if (meters[i]->Value != *last[i]) {
            DrawMeterNeedle(Qt::black, *meters[i], *last[i]);
            DrawMeterNeedle(Qt::white, *meters[i], meters[i]->Value);
            *last[i] = meters[i]->Value;
        }
    }
}

void TFormPowerMian::StatusBar1DrawPanel(TStatusBar* StatusBar, QPainter& canvas, int panel,
                                         const QRect& rect) {
    if (panel != PANEL_LINK) {
        return;
    }
    canvas.setBrush(Qt::NoBrush);
    QFont font = canvas.font();
    font.setPointSize(8);
    canvas.setFont(font);
    switch (device::LinkLookOf(TimerSend->Enabled(), LinkLost)) {
        case device::LinkLook::Lost:
            canvas.setPen(Qt::red);
            break;
        case device::LinkLook::Good:
            canvas.setPen(QColor(0x00, 0xFF, 0x00));  // lime
            break;
        case device::LinkLook::Stopped:
            canvas.setPen(Qt::black);
            break;
    }
    const QRect textRect(rect.left() + 20, rect.top() + 2, rect.width() - 20, rect.height() - 2);
    canvas.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    StatusBar->PanelText(panel));
}

// ---- Supply table and supply selection ----

bool TFormPowerMian::LoadSupplyTable() {
    SupplyTable.Clear();
    ListBoxPower->clear();
    QSqlQuery& query = Data().ASQLite3QueryTemp();
    query.finish();
    if (!query.exec(QStringLiteral("select * from PowerCfg"))) {
        throw data::DatabaseError(query.lastError().text());
    }
    while (query.next()) {
        const QString name = query.value(QStringLiteral("PowerName")).toString();
        const device::TSupplyEntry entry =
            device::EntryFromRow(name, query.value(QStringLiteral("PowerAdd")).toLongLong(),
                                 query.value(QStringLiteral("CurUp")).toDouble(),
                                 query.value(QStringLiteral("VolCfg")).toDouble(),
                                 query.value(QStringLiteral("PowerUp")).toDouble());
        // Combo item i and table entry i stay one supply: rows beyond the
        // table's 256 entries are not listed.
        if (!SupplyTable.Append(entry)) {
            break;
        }
        ListBoxPower->addItem(name);
    }
    // An unfinished select would hold its read lock on the file.
    query.finish();
    return !SupplyTable.Empty();
}

QString TFormPowerMian::GetPowerName(std::uint8_t address) {
    return Data().GetPowerName(address);
}

// The port test opens and closes the link: it holds the line like a command.
void TFormPowerMian::ApplyConfiguredSupply(TApplyForm form) {
    RunLineCommand(device::LineCommand::SupplyReload,
                   [this, form] { supplyApplication_.ApplyConfigured(form); });
}

void TFormPowerMian::Button1Click(QObject*) {
    ApplyConfiguredSupply(TApplyForm::Reload);
}

void TFormPowerMian::ListBoxPowerClick(QObject*) {
    supplyApplication_.ApplyPicked();
}

void TFormPowerMian::SeedDefaults() {
    TDataModdulADO& db = Data();
    QString seedError;
    for (const device::DefaultSupply& d : device::DEFAULT_SUPPLIES) {
        if (db.PowerAddressExists(d.address)) {
            continue;
        }
        TPowerCfgRow row;
        row.PowerName = QString::fromLatin1(d.name);
        row.PowerAdd = d.address;
        row.CurUp = d.curUp;
        row.VolCfg = d.volCfg;
        row.PowerUp = d.powerUp;
        if (!db.InsertPowerCfg(row) && seedError.isEmpty()) {
            seedError = db.WriteErrorText();
        }
    }
    if (!seedError.isEmpty()) {
        // Said before "Please Define Power !", which alone would not tell why.
        ReportStartupError(SEED_FAILED_TEXT + seedError);
    }
    const QString password = Config().ReadDefaultUserPassword();
    const data::DateTimeTexts now = data::NowTexts();
    for (const QString& name : {QStringLiteral("Manager"), QStringLiteral("Lowest")}) {
        TUserinfo user;
        user.username = name;
        user.uPassword = password;
        user.uDate = now.date;
        user.uTime = now.time;
        user.uType = name;
        if (!db.UserExists(name)) {
            db.InsertUser(user);
        }
    }
}

void TFormPowerMian::btnReportClick(QObject*) {
    if (DeferWhileHeld(device::Asked::ReportWindow)) {
        return;
    }
    dialogs::report::RunDataReport(DataModdulADO != nullptr ? DataModdulADO->ASQLite3DB1()
                                                            : QSqlDatabase());
}
