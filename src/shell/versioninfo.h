// The program's version information, made by the build.
#pragma once

#include <QString>

class TVersionInfo {
public:
    /// The version information of this build, made once on first use.
    static const TVersionInfo &Get();

    QString fileDescription;
    QString fileVersion; // "major.minor.release.build"
    QString legalCopyright;
    QString companyName;
    QString buildDateTime; // "yyyy-mm-dd at hh:mm:ss"
    QString toolkitVersion;
    QString compilerVersion;
    QString target;
    QString architectureWords; // each word preceded by one blank

private:
    TVersionInfo();
};
