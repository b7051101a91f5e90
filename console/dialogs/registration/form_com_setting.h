// "Setting ...": the serial port, baud rate, supply address and poll
// interval. Choosing a port tests at once whether it opens. OK checks every
// field, then writes Port, Baud, Power_Add and Speed to Config.ini and hands
// the accepted values to the main window; Cancel writes nothing.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

#include "dialogs/registration/com_setting_rules.h"
#include "dialogs/registration/whole_number_spin_box.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class TDataModdulADO;
class TPrompter;

namespace dialogs::registration {

// What the window needs to know of the running program.
struct ComSettingContext {
    QString programFolder;   // holds Config.ini
    QString supplyText;      // the text of the main window's supply box
    int pollInterval = 400;  // ms, the poll timer's interval in use
};

class TFormComSetting : public QDialog {
    Q_OBJECT

public:
    TFormComSetting(TDataModdulADO& db, TPrompter& prompter, ComSettingContext context,
                    QWidget* parent = nullptr);

    // Called by OK once Config.ini is written, before "Setting Successful!".
    std::function<void(const registration::ComSettingResult&)> OnAccepted;

    void FormShow();
    void cbComClick();
    void cbBaudChange();
    void Edit1Change();
    void seSaveChange();
    void btnOkClick();
    void btnCloseClick();
    // True when the port in cbCom opens; says so in a box when it does not.
    bool TestOpenPort();

    // The values of an accepted OK.
    const std::optional<registration::ComSettingResult>& Result() const { return result_; }

    QTabWidget* PageControl = nullptr;
    QWidget* Page1 = nullptr;
    QWidget* Page3 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* cbCom = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* cbBaud = nullptr;
    QLabel* Label7 = nullptr;
    WholeNumberSpinBox* Edit1 = nullptr;
    QLabel* Label3 = nullptr;
    WholeNumberSpinBox* seSave = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();

    TDataModdulADO& db_;
    TPrompter& prompter_;
    ComSettingContext context_;
    std::optional<registration::ComSettingResult> result_;
    bool shown_ = false;
};

}  // namespace dialogs::registration
