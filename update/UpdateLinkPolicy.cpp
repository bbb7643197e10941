/*
 * Decides which locations may be contacted and builds a file's location from the update link.
 * FileUrl strips the user and password that UserOf and PasswordOf read, so they have to be handed
 * on separately.
 */
#include "update/UpdateLinkPolicy.h"

bool UpdateLinkPolicy::Allows(const QUrl &url) const
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // The host is compared as text, so the name localhost is refused too.
    return AllowLoopbackHttp && scheme == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1");
}

bool UpdateLinkPolicy::MaySendCredentials(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

QUrl UpdateLinkPolicy::FileUrl(const QString &link, const QString &fileName)
{
    QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return QUrl();
    url.setUserInfo(QString());
    url.setQuery(QString());
    url.setFragment(QString());
    QString path = url.path();
    // A link path of /a and a file v.txt give /a/v.txt; /a/ gives the same.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + fileName);
    return url;
}

QString UpdateLinkPolicy::UserOf(const QString &link)
{
    return QUrl(link.trimmed()).userName();
}

QString UpdateLinkPolicy::PasswordOf(const QString &link)
{
    return QUrl(link.trimmed()).password();
}
