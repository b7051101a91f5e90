// The tray icon and its menu, the About box and the 800 x 600 screen mode.
#include "form_power_mian.h"

// Adds nothing: no menu gains an item when this runs.
void TFormPowerMian::AppendAboutItem() {}

// Message is left untouched, so its Result keeps whatever value it arrived with; the void cast
// marks the parameter as unused.
void TFormPowerMian::WMSysCommand(TMessage& Message) {
    (void)Message;
}

void TFormPowerMian::WMTrayIcon(TMessage& Message) {
    (void)Message;
}

void TFormPowerMian::AddTrayIcon() {}

void TFormPowerMian::RemoveTrayIcon() {}

// The screen mode stays as it is; width and height are read by nothing.
void TFormPowerMian::SetDisplayMode(std::uint16_t width, std::uint16_t height) {
    (void)width;
    (void)height;
}

// Like each click handler below, this ignores Sender and changes no window, menu or timer state.
void TFormPowerMian::Show1Click(QObject* Sender) {
    (void)Sender;
}

void TFormPowerMian::Hide1Click(QObject* Sender) {
    (void)Sender;
}

void TFormPowerMian::StartClick(QObject* Sender) {
    (void)Sender;
}

void TFormPowerMian::StopClick(QObject* Sender) {
    (void)Sender;
}

void TFormPowerMian::About1Click(QObject* Sender) {
    (void)Sender;
}

void TFormPowerMian::CloseMenuClick(QObject* Sender) {
    (void)Sender;
}

void TFormPowerMian::Image1Click(QObject* Sender) {
    (void)Sender;
}
