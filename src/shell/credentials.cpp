/*
 * Reads the menu tick and both fields at the moment of the call, so an edit counts from the next
 * request on.
 */
#include "shell/credentials.h"

#include "shell/bytes.h"

#include <QAction>
#include <QLineEdit>

divezor::Credentials RequestCredentials(const QAction *useDefault, const QLineEdit *user,
                                        const QLineEdit *password)
{
    return divezor::ChooseCredentials(useDefault->isChecked(),
                                      {TextToBytes(user->text()), TextToBytes(password->text())});
}
