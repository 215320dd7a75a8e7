// The files kept with an entry or a document, shown in the window that shows it: images and
// the first page of PDFs as thumbnails (a PDF's kept in the previews folder once drawn),
// other files by their name; added with the file picker or by dropping files on
// the window, opened by a double-click or "Open", removed after a question.
#pragma once

#include <QWidget>
#include <string>

#include "quorvel.h"

class QListWidget;

class AttachmentsPanel : public QWidget {
    Q_OBJECT
  public:
    // `window`: the window whose drops it takes; `may_change`: attaching and removing offered.
    AttachmentsPanel(QWidget* window, core::AttachmentOwner owner, std::string user,
                     bool may_change);
    void reload();
    // Attaches each file; a refused one is told and the others are still attached.
    void attach_paths(const QStringList& paths);
    void open_selected();
    void remove_selected();  // asks first
    QListWidget* list() const { return list_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    core::AttachmentOwner owner_;
    std::string user_;
    bool may_change_;
    QListWidget* list_ = nullptr;
};
