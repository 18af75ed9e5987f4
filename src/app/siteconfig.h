#pragma once
// The program's web site. One place to change it; $XETROVAN_SITE overrides
// it (the demo and the tests point it at the local dev server).
#include <QString>

namespace xet {

inline QString programSiteBase()
{
    QString base = qEnvironmentVariable("XETROVAN_SITE");
    if (base.isEmpty())
        base = QStringLiteral("https://www.xetrovan.hu/");
    if (!base.endsWith(u'/'))
        base += u'/';
    return base;
}

inline QString updateBaseAddress() { return programSiteBase(); }
inline QString downloadBaseAddress() { return programSiteBase() + QStringLiteral("download/"); }

} // namespace xet
