/*
 * Gathers the version texts from the build's constants and from Qt into one object that the whole
 * program shares. The private constructor fills it on the first call of Get, and callers receive a
 * const reference, so they all read the same texts.
 */
#include "shell/versioninfo.h"

#include "buildinfo.h"
#include "buildtime.h"

#include <QStringList>
#include <QSysInfo>
#include <QtGlobal>

TVersionInfo::TVersionInfo()
{
    fileDescription = "Discovery and debug application for Divezor controllers";
    fileVersion = QString::asprintf("%d.%d.%d.%d", DIVEZOR_VERSION_MAJOR, DIVEZOR_VERSION_MINOR,
                                    DIVEZOR_VERSION_PATCH, DIVEZOR_VERSION_BUILD);
    legalCopyright = "Copyright (C) 2026 Zelvor";
    companyName = "Zelvor";
    buildDateTime = QStringLiteral(DIVEZOR_BUILD_DATE " at " DIVEZOR_BUILD_TIME);
    toolkitVersion = QStringLiteral("Qt " QT_VERSION_STR);
    compilerVersion = QStringLiteral(DIVEZOR_COMPILER);
    target = QStringLiteral(DIVEZOR_TARGET);
    // The build's ABI, e.g. "x86_64-little_endian-lp64", as separate words.
    for (const QString &word : QSysInfo::buildAbi().split('-', Qt::SkipEmptyParts))
        architectureWords += ' ' + word;
}

const TVersionInfo &TVersionInfo::Get()
{
    // A local static is initialised once, even if several threads make the first call together.
    static const TVersionInfo info;
    return info;
}
