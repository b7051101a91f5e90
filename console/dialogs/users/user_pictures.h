// The small pictures beside the user windows' fields.
#pragma once

#include <QPixmap>

namespace dialogs::users {

QPixmap UserPicture(int size);
QPixmap KeyPicture(int size);

}  // namespace dialogs::users
