// The About box: the product's name and version and an OK button.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace dialogs {

class TFormAbout : public QDialog {
    Q_OBJECT

public:
    explicit TFormAbout(QWidget* parent = nullptr);

    void OKButtonClick(QObject* Sender = nullptr);

    QLabel* ProductName = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* OKButton = nullptr;
};

}  // namespace dialogs
