/*
 * Implements the file open, save and folder pickers on QFileDialog. Run converts the OPENFILENAME
 * filter list to Qt filters, shows the dialog under a ModalOwner scope through RunNativeDialog,
 * then writes the chosen path, its name and extension offsets and the filter index back into the
 * caller's structure. A picked folder comes back as a heap ITEMIDLIST holding its path, read by
 * SHGetPathFromIDList and released by ILFree. Without a QApplication every picker fails at once.
 */
#include "platform/user/commdlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include <cstring>
#include <string>

#include "platform/user/modal.h"

struct ITEMIDLIST {
  std::string path;
};

namespace {

bool HaveGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// "Video (*.avi;*.mpg)\0*.avi;*.mpg\0All\0*.*\0\0" as Qt filters "Video (*.avi *.mpg)".
QStringList Filters(LPCSTR filter) {
  QStringList out;
  // Only the text before the first '(' of a description is kept and the patterns are added back
  // with spaces, so "All" with "*.*" becomes "All (*.*)"; a description with no pattern after it
  // ends the list.
  for (const char* p = filter; p && *p;) {
    QString description = QString::fromUtf8(p);
    p += std::strlen(p) + 1;
    if (!*p) break;
    QString patterns = QString::fromUtf8(p).replace(';', ' ');
    p += std::strlen(p) + 1;
    out << QStringLiteral("%1 (%2)").arg(description.section('(', 0, 0).trimmed(), patterns);
  }
  return out;
}

BOOL Run(LPOPENFILENAME ofn, bool save) {
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0 || !HaveGui()) return FALSE;
  QStringList filters = Filters(ofn->lpstrFilter);
  // nFilterIndex is 1-based; 0 or a value past the last filter preselects none.
  QString selected = ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= static_cast<DWORD>(filters.size())
                         ? filters[static_cast<int>(ofn->nFilterIndex) - 1]
                         : QString();
  QString start = QString::fromUtf8(ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "");
  if (ofn->lpstrFile[0]) start = QFileInfo(start, QString::fromUtf8(ofn->lpstrFile)).filePath();
  QString title = QString::fromUtf8(ofn->lpstrTitle ? ofn->lpstrTitle : "");
  QFileDialog::Options options;
  if (!(ofn->Flags & OFN_OVERWRITEPROMPT)) options |= QFileDialog::DontConfirmOverwrite;
  // The picker runs in the thread's modal loop (the program's windows go on painting); its owner
  // is disabled meanwhile.
  user::ModalOwner scope(ofn->hwndOwner);
  QFileDialog picker(nullptr, title, start, filters.join(";;"));
  picker.setOptions(options);
  picker.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  picker.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!selected.isEmpty()) picker.selectNameFilter(selected);
  QString path;
  if (user::RunNativeDialog(picker, scope) == QDialog::Accepted) {
    path = picker.selectedFiles().value(0);
    selected = picker.selectedNameFilter();
  }
  if (path.isEmpty()) return FALSE;
  // A default extension is added only when saving a name without one: "notes" and "txt" give
  // "notes.txt".
  if (save && ofn->lpstrDefExt && *ofn->lpstrDefExt && QFileInfo(path).suffix().isEmpty())
    path += QStringLiteral(".") + QString::fromUtf8(ofn->lpstrDefExt);
  QByteArray utf8 = path.toUtf8();
  // The terminator needs room too, so a path exactly nMaxFile bytes long already fails.
  if (static_cast<DWORD>(utf8.size()) >= ofn->nMaxFile) return FALSE;  // the caller's buffer is too small
  std::memcpy(ofn->lpstrFile, utf8.constData(), static_cast<size_t>(utf8.size()) + 1);
  // For "/home/a/b.txt" slash is 7 and dot 9, giving nFileOffset 8 and nFileExtension 10; without
  // a dot in the name the extension offset points at the terminator.
  int slash = utf8.lastIndexOf('/');
  int dot = utf8.lastIndexOf('.');
  ofn->nFileOffset = static_cast<WORD>(slash + 1);
  ofn->nFileExtension = static_cast<WORD>(dot > slash ? dot + 1 : utf8.size());
  // A filter not found in the list gives indexOf -1, so nFilterIndex becomes 0.
  ofn->nFilterIndex = static_cast<DWORD>(filters.indexOf(selected) + 1);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
    QByteArray name = QFileInfo(path).fileName().toUtf8();
    size_t n = std::min<size_t>(static_cast<size_t>(name.size()), ofn->nMaxFileTitle - 1);
    std::memcpy(ofn->lpstrFileTitle, name.constData(), n);
    ofn->lpstrFileTitle[n] = 0;
  }
  return TRUE;
}

}  // namespace

BOOL GetOpenFileName(LPOPENFILENAME ofn) { return Run(ofn, false); }
BOOL GetSaveFileName(LPOPENFILENAME ofn) { return Run(ofn, true); }

LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO info) {
  if (!info || !HaveGui()) return nullptr;
  user::ModalOwner scope(info->hwndOwner);
  QFileDialog picker(nullptr, QString::fromUtf8(info->lpszTitle ? info->lpszTitle : ""));
  picker.setFileMode(QFileDialog::Directory);
  picker.setOption(QFileDialog::ShowDirsOnly);
  QString dir;
  if (user::RunNativeDialog(picker, scope) == QDialog::Accepted) dir = picker.selectedFiles().value(0);
  if (dir.isEmpty()) return nullptr;
  // The caller owns this item and releases it with ILFree.
  auto* item = new ITEMIDLIST{dir.toUtf8().toStdString()};
  if (info->pszDisplayName) {
    QByteArray name = QFileInfo(dir).fileName().toUtf8();
    size_t n = std::min<size_t>(static_cast<size_t>(name.size()), MAX_PATH - 1);
    std::memcpy(info->pszDisplayName, name.constData(), n);
    info->pszDisplayName[n] = 0;
  }
  return item;
}

BOOL SHGetPathFromIDList(LPCITEMIDLIST item, LPSTR path) {
  if (!item || !path) return FALSE;
  // A path needing more than MAX_PATH bytes with its terminator fails and leaves an empty string.
  if (item->path.size() >= MAX_PATH) {
    path[0] = 0;
    return FALSE;
  }
  std::memcpy(path, item->path.c_str(), item->path.size() + 1);
  return TRUE;
}

void ILFree(LPITEMIDLIST item) { delete item; }
