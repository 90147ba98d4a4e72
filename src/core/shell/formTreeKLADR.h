#pragma once
#include <QFrame>
#include <QStringList>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QLineEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace velm {

// The address tree of the project's region: the region and its districts and cities. Dropped
// under the address pickers; also answers the address text of a code.
class TfrmTreeKLADR : public QWidget {
    Q_OBJECT
public:
    explicit TfrmTreeKLADR(QWidget* parent = nullptr);

    QTreeWidget* TreeKLADR;
    QStringList CodeList;  // a node's data is the index of its code here
    std::function<void(const QString& code, const QString& fullName)> OnSelect;
    QAbstractButton* DropButton = nullptr;

    // Rebuilds the tree from the project's region; nothing without a database.
    void LoadTree();
    QString NodePath(QTreeWidgetItem* node) const;
    QString AddressOf(const QString& code, bool withParents) const;
    QString SelectedCode() const;
    void SelectCode(const QString& code);
    bool SelectNext();
    // Chooses the selected node as a user's click does: hides the tree and tells OnSelect.
    void ChooseSelected();

protected:
    bool event(QEvent* e) override;

private:
    QTreeWidgetItem* nodeOf(const QString& code) const;
    QList<QTreeWidgetItem*> nodes() const;
};

// The address picker embedded in the pages that filter by address.
class TfrmKLADR : public QFrame {
    Q_OBJECT
public:
    explicit TfrmKLADR(QWidget* parent = nullptr);

    QLineEdit* edAddress;
    QToolButton* sbViewTree;
    std::function<void(TfrmKLADR* frame, const QString& code, const QString& fullName)> OnChange;

    QString GetCode() const { return code_; }
    QString GetAddress() const;
    // Shows the address of a code; the owner is not told.
    void SetCode(const QString& code);
    // Drops the address tree under the edit box.
    void sbViewTreeMouseDown();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void choose(const QString& code, const QString& fullName);
    QString code_, fullName_;
};

extern TfrmTreeKLADR* frmTreeKLADR;

// The pickers of the pages, which take the tree's selected code after every load.
void RegisterKladrPicker(TfrmKLADR* picker);
void SyncKladrPickers();

}  // namespace velm
