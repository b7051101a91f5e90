// The tray icon and its menu, the About box, the header's About item and the
// 800 x 600 screen mode of the main window.
#include <QAction>
#include <QCursor>
#include <QFrame>
#include <QMenu>
#include <QSystemTrayIcon>

#include "bridge/prompter.h"
#include "dialogs/form_about.h"
#include "form_power_mian.h"
#include "platform/messages.h"
#include "widgets/timage.h"

namespace {

const QString kTrayTip = QStringLiteral("Voltiq ...");
const QString kAboutItem = QStringLiteral("About orvane ...");

plat::LPARAM MouseMessageOf(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Context:
            return WM_RBUTTONDOWN;
        case QSystemTrayIcon::DoubleClick:
            return WM_LBUTTONDBLCLK;
        case QSystemTrayIcon::MiddleClick:
            return WM_MBUTTONDOWN;
        case QSystemTrayIcon::Trigger:
        case QSystemTrayIcon::Unknown:
            break;
    }
    return WM_LBUTTONDOWN;
}

}  // namespace

// ---- The header's context menu in place of the system menu ----

void TFormPowerMian::AppendAboutItem() {
    // On X11 the title bar's menu belongs to the window manager.
    HeaderMenu = new QMenu(this);
    HeaderMenu->setObjectName(QStringLiteral("HeaderMenu"));
    QAction* about = HeaderMenu->addAction(kAboutItem);
    about->setObjectName(QStringLiteral("AboutItem"));
    connect(about, &QAction::triggered, this,
            [this] { plat::PostMessage(handle_, WM_SYSCOMMAND, SYSMENU_ABOUT_ID, 0); });
    PanelHeader->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PanelHeader, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { HeaderMenu->popup(PanelHeader->mapToGlobal(at)); });
}

void TFormPowerMian::WMSysCommand(TMessage& Message) {
    if (Message.WParam == static_cast<plat::WPARAM>(SYSMENU_ABOUT_ID)) {
        ShowAboutBox();
        return;
    }
    Message.Result = plat::DefWindowProc(handle_, Message.Msg, Message.WParam, Message.LParam);
}

// ---- About box ----

void TFormPowerMian::ShowAboutBox() {
    if (DeferWhileHeld(device::Asked::AboutBox)) {
        return;
    }
    dialogs::TFormAbout box;
    Prompter().ShowModal(box);
}

void TFormPowerMian::About1Click(QObject* Sender) {
    (void)Sender;
    ShowAboutBox();
}

void TFormPowerMian::Image1Click(QObject* Sender) {
    (void)Sender;
    ShowAboutBox();
}

// ---- Tray icon ----

void TFormPowerMian::AddTrayIcon() {
    TrayIcon = new QSystemTrayIcon(QIcon(OrvaneICON->Picture()), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setToolTip(kTrayTip);
    // No context menu of Qt's own: the window decides what a click does.
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                plat::SendMessage(handle_, WM_TRAY_NOTIFY, TRAY_ICON_ID, MouseMessageOf(reason));
            });
    TrayIcon->show();
}

void TFormPowerMian::RemoveTrayIcon() {
    if (TrayIcon != nullptr) {
        TrayIcon->hide();
        delete std::exchange(TrayIcon, nullptr);
    }
}

void TFormPowerMian::WMTrayIcon(TMessage& Message) {
    if (Message.LParam != WM_RBUTTONDOWN) {
        return;
    }
    pmShuct->popup(QCursor::pos());
}

bool TFormPowerMian::TrayReachable() const {
    return TrayIcon != nullptr && TrayIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TFormPowerMian::KeepTrayVisibility() {
    if (TrayHidden) {
        // Without a tray nothing could bring a hidden window back: "-Min"
        // and Hide leave it minimized instead.
        if (isVisible() && TrayReachable()) {
            hide();
        }
    } else if (!isVisible()) {
        show();
    }
}

void TFormPowerMian::Show1Click(QObject* Sender) {
    (void)Sender;
    Hide1->setEnabled(true);
    Show1->setEnabled(false);
    TrayHidden = false;
    showNormal();
    raise();
    activateWindow();
    TimerShowChart->SetEnabled(true);
}

void TFormPowerMian::Hide1Click(QObject* Sender) {
    (void)Sender;
    TimerShowChart->SetEnabled(false);
    Hide1->setEnabled(false);
    Show1->setEnabled(true);
    TrayHidden = true;
    if (TrayReachable()) {
        hide();
    } else {
        showMinimized();
    }
}

void TFormPowerMian::StartClick(QObject* Sender) {
    (void)Sender;
    // Judged when it runs: a port test under way may still pass.
    if (DeferWhileHeld(device::Asked::TrayStart)) {
        return;
    }
    if (PortTestPassed) {
        RunStart();
    }
}

void TFormPowerMian::StopClick(QObject* Sender) {
    (void)Sender;
    btnStopClick(Stop);
}

void TFormPowerMian::CloseMenuClick(QObject* Sender) {
    (void)Sender;
    close();
}

// ---- Screen mode ----

void TFormPowerMian::SetDisplayMode(std::uint16_t width, std::uint16_t height) {
    screenMode_.SwitchTo(width, height);
}

void TFormPowerMian::RestoreDisplayMode() {
    screenMode_.Restore();
}
