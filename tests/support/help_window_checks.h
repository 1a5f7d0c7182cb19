// Drives the help window as a reader does, for the scanner's and the
// checker's window tests (header only: the support library links no Qt).
#pragma once

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include "gui/help_window.h"

namespace qv::test {

// The file name of the page shown ("qvscan.html"), and its anchor after "#".
inline QString ShownPage(const gui::HelpWindow& help) {
  const QUrl source = help.browser->source();
  QString page = QFileInfo(source.toLocalFile()).fileName();
  if (source.hasFragment()) page += "#" + source.fragment();
  return page;
}

// Clicks the first link of the shown page whose address is `href`, with the
// mouse where the link is drawn. False when the page has no such link.
inline bool ClickLink(gui::HelpWindow& help, const QString& href) {
  QTextBrowser* browser = help.browser;
  for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.charFormat().isAnchor() || fragment.charFormat().anchorHref() != href) continue;
      QTextCursor cursor(browser->document());
      cursor.setPosition(fragment.position() + fragment.length() / 2);
      browser->setTextCursor(cursor);
      browser->ensureCursorVisible();
      const QPoint at = browser->cursorRect(cursor).center();
      QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, at);
      return true;
    }
  }
  return false;
}

}  // namespace qv::test
