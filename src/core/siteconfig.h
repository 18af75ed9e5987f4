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

inline QString updateBaseAddress()
{
    return programSiteBase();
}
inline QString downloadBaseAddress()
{
    return programSiteBase() + QStringLiteral("download/");
}

} // namespace xet

namespace xet {

// The about window's addresses and the author, settings of the program.
inline QString programWebSite()
{
    return programSiteBase();
}
inline QString makerMailAddress()
{
    return QStringLiteral("info@xetrovan.hu");
}
inline QString flagAddress()
{
    return QStringLiteral("https://www.xetrovan.hu/magyarorszag");
}
inline QString authorName()
{
    return QStringLiteral("A Xetrovan fejlesztői");
}

} // namespace xet
