#include "shell/credentials.h"

Credentials DefaultCredentials{QStringLiteral("admin"), QStringLiteral("pomyx")};
