// A copy of what the clipboard holds, to put back after the box used the
// clipboard to paste a correction.
#pragma once

#include <QClipboard>
#include <QMimeData>

#include <memory>

namespace zarp::native_island::floatbox {

// The clipboard's text, rich text, image and file list (the forms people
// paste); empty when the clipboard is empty.
std::shared_ptr<QMimeData> copyOfClipboard(const QClipboard& clipboard);
// Puts the copy back on the clipboard; an empty copy clears it.
void restoreClipboard(QClipboard& clipboard, const std::shared_ptr<QMimeData>& copy);

}  // namespace zarp::native_island::floatbox
