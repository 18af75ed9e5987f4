#pragma once
// Replacing in the visual view's text: the page's text nodes are searched as
// lines of text (a block or a line break ends a line) and only the matched
// characters of those nodes change, so the markup around them stays as it is.
#include <QString>

namespace xet {

class HtmlView;
class Reporter;
struct TextSearchRequest;

// Replaces the first match at or after the caret (`all` false; the new text
// is then selected) or every match. Message 102 when nothing matched, the
// engine's words for an invalid pattern; the number of replacements.
int replaceInPage(HtmlView &view, Reporter &reporter, const TextSearchRequest &request,
                  const QString &replacement, bool all);

} // namespace xet
