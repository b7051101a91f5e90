// The small pictures beside the user windows' fields.
#pragma once

#include <QPixmap>

namespace voltiq {

QPixmap UserPicture(int size);
QPixmap KeyPicture(int size);

}  // namespace voltiq
