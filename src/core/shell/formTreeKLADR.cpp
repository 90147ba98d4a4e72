/*
 * Builds the address tree as a frameless popup shared by every address picker, together with the
 * picker frame that drops it. LoadTree fills the tree from the region's KLADR data and keeps each
 * node's code in CodeList; the node holds only its index there, and code lookups search the list,
 * then the nodes. A picker opens the popup under its edit, installs OnSelect to receive the choice
 * and marks its button as DropButton; hiding the popup releases that button. Every picker
 * registers itself so SyncKladrPickers can push the tree's current code to all of them after a
 * load.
 */
#include "formTreeKLADR.h"
#include "Ribbon.h"
#include "core/DataMode.h"
#include "core/ProjectVars.h"
#include "core/kladr/DataModeKLADR.h"
#include "platform/AppEvents.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velm {

TfrmTreeKLADR* frmTreeKLADR = nullptr;

namespace {
// Node pictures: land users present under the code, or none.
QIcon withLandUsers() { return ThemeIcon("folder-green"); }
QIcon withoutLandUsers() { return ThemeIcon("folder-grey"); }

// Entries read as null once their picker is destroyed, and SyncKladrPickers skips them.
std::vector<QPointer<TfrmKLADR>>& pickers() {
    static std::vector<QPointer<TfrmKLADR>> list;
    return list;
}

// Sent synchronously to the main form; without dm or a main form the text is dropped.
void sendStatus(const QString& text) {
    if (dm && dm->MainForm()) {
        StatusTextEvent ev(text);
        QCoreApplication::sendEvent(dm->MainForm(), &ev);
    }
}
}  // namespace

void RegisterKladrPicker(TfrmKLADR* picker) { pickers().emplace_back(picker); }

void SyncKladrPickers() {
    // With no tree form every picker gets an empty code and so shows an empty address.
    const QString code = frmTreeKLADR ? frmTreeKLADR->SelectedCode() : QString();
    for (const QPointer<TfrmKLADR>& p : pickers())
        if (p) p->SetCode(code);
}

// Qt::Popup closes the tree on a click outside it, which sends the Hide handled in event().
TfrmTreeKLADR::TfrmTreeKLADR(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmTreeKLADR"));
    TreeKLADR = new QTreeWidget(this);
    TreeKLADR->setObjectName(QStringLiteral("TreeKLADR"));
    TreeKLADR->setHeaderHidden(true);
    TreeKLADR->setIndentation(19);
    TreeKLADR->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeKLADR->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A click on a node's text chooses it.
    connect(TreeKLADR, &QTreeWidget::itemClicked, this, [this] { ChooseSelected(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TreeKLADR);
    resize(300, 300);
}

QList<QTreeWidgetItem*> TfrmTreeKLADR::nodes() const {
    QList<QTreeWidgetItem*> all;
    for (QTreeWidgetItemIterator it(TreeKLADR); *it; ++it) all << *it;
    return all;
}

void TfrmTreeKLADR::LoadTree() {
    CodeList.clear();
    if (!dm || !dm->Connected()) return;
    TreeKLADR->clear();
    const QString region = GetProjectVar(QStringLiteral("KLADR"));
    // The region code comes from the KLADR project variable and must be found among the loaded
    // regions. An empty code or no match reports an error and leaves the tree empty.
    const int regionRow = dmk && dmk->adqRegions.active() ? dmk->adqRegions.Locate(region) : -1;
    if (region.isEmpty() || regionRow < 0) {
        AppMessageBox(QStringLiteral("Ошибка при определении кладера региона!!!"), MB_ERROR);
        return;
    }
    const QString base = QStringLiteral("Загрузка КЛАДР");
    QString status = base;
    // Adds a dot for each record and restarts at the bare text once past 20 characters. The base
    // is 14 characters, so the 7th dot makes 21 and resets it. Processing events without user
    // input lets the status line repaint during a long load.
    auto tick = [&] {
        status += QLatin1Char('.');
        if (status.size() > 20) status = base;
        sendStatus(status);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    sendStatus(status);
    dmk->QueryDistricts(region.left(2));
    // One prepared count query, reset and rebound for each locality, tells whether any Zors row
    // carries that code.
    db::Statement zors = dm->ADOConnection.prepare(QStringLiteral("SELECT COUNT(ID) AS CalcData FROM Zors WHERE KLADR = ?1"));
    QTreeWidgetItem* root = nullptr;
    bool anyLandUsers = false;
    const std::vector<KladrRecord> level1 = dmk->adqLevel1.records();
    for (const KladrRecord& r : level1) {
        tick();
        // Characters 6 to 11 must all be zeros. Only the first such record becomes the root, and
        // every later record is skipped once the root exists.
        if (r.code.mid(5, 6) != QLatin1String("000000") || root) continue;
        root = new QTreeWidgetItem(TreeKLADR, {r.name});
        // The UserRole index and the CodeList entry are appended together, so the index always
        // points at this node's code.
        root->setData(0, Qt::UserRole, int(CodeList.size()));
        CodeList << r.code;
        dmk->QueryLocalities(r.code.left(2));
        for (const KladrRecord& child : dmk->adqLevel2.records()) {
            zors.reset();
            zors.bind(1, child.code);
            // A failed step counts as no land users.
            const bool has = zors.step() && zors.int64(0) != 0;
            anyLandUsers = anyLandUsers || has;
            auto* node = new QTreeWidgetItem(root, {child.name});
            node->setIcon(0, has ? withLandUsers() : withoutLandUsers());
            node->setData(0, Qt::UserRole, int(CodeList.size()));
            CodeList << child.code;
            tick();
        }
    }
    if (root) {
        // The root is green when any locality under it has land users.
        root->setIcon(0, anyLandUsers ? withLandUsers() : withoutLandUsers());
        root->setExpanded(true);
        TreeKLADR->setCurrentItem(root);
    }
    sendStatus(QString());
    // Pickers reread their addresses from the freshly built tree.
    SyncKladrPickers();
}

QString TfrmTreeKLADR::NodePath(QTreeWidgetItem* node) const {
    QStringList parts;
    // Builds the path from the top down, for example "root name, node name" for a locality.
    for (QTreeWidgetItem* n = node; n; n = n->parent()) parts.prepend(n->text(0));
    return parts.join(QStringLiteral(", "));
}

QTreeWidgetItem* TfrmTreeKLADR::nodeOf(const QString& code) const {
    // A linear search of the list, then a walk over every node for the matching index.
    const int index = CodeList.indexOf(code);
    if (index < 0) return nullptr;
    for (QTreeWidgetItem* n : nodes())
        if (n->data(0, Qt::UserRole).toInt() == index) return n;
    return nullptr;
}

QString TfrmTreeKLADR::AddressOf(const QString& code, bool withParents) const {
    QString full = code;
    // An 11-character code gets "00" appended to reach 13. Any length other than 11 or 13 gives an
    // empty string.
    if (full.size() == 11) full += QStringLiteral("00");
    if (full.size() != 13) return {};
    QTreeWidgetItem* node = nodeOf(full);
    if (!node) return {};
    QString text = node->text(0);
    if (withParents)
        for (QTreeWidgetItem* p = node->parent(); p && p->parent(); p = p->parent()) text = p->text(0) + QStringLiteral(", ") + text;
    return text;
}

QString TfrmTreeKLADR::SelectedCode() const {
    QTreeWidgetItem* n = TreeKLADR->currentItem();
    if (!n) return {};
    const int index = n->data(0, Qt::UserRole).toInt();
    // An index outside CodeList gives an empty code.
    return index >= 0 && index < CodeList.size() ? CodeList[index] : QString();
}

void TfrmTreeKLADR::SelectCode(const QString& code) {
    if (QTreeWidgetItem* n = nodeOf(code)) TreeKLADR->setCurrentItem(n);
}

bool TfrmTreeKLADR::SelectNext() {
    const QList<QTreeWidgetItem*> all = nodes();
    // Nodes are in the iterator's depth-first order. With no current item, indexOf gives -1, which
    // is raised to 0, so the step goes to the second node.
    const int current = std::max(0, int(all.indexOf(TreeKLADR->currentItem())));
    if (current + 1 >= all.size()) return false;
    QTreeWidgetItem* next = all[current + 1];
    TreeKLADR->setCurrentItem(next);
    if (OnSelect) OnSelect(SelectedCode(), NodePath(next));
    return true;
}

void TfrmTreeKLADR::ChooseSelected() {
    // Hidden first, so the Hide handling deals with DropButton before OnSelect runs.
    hide();
    if (OnSelect && TreeKLADR->currentItem()) OnSelect(SelectedCode(), NodePath(TreeKLADR->currentItem()));
}

bool TfrmTreeKLADR::event(QEvent* e) {
    // Closing the dropped tree without a choice releases the picker's button.
    if (e->type() == QEvent::Hide) {
        // The button is unchecked only when the cursor is outside it; over the button, its check
        // state is left to the button's own click.
        if (DropButton && !DropButton->rect().contains(DropButton->mapFromGlobal(QCursor::pos()))) DropButton->setChecked(false);
        // Cleared so a later hide does not touch this picker's button.
        DropButton = nullptr;
    }
    return QWidget::event(e);
}

TfrmKLADR::TfrmKLADR(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("frmKLADR"));
    edAddress = new QLineEdit(this);
    edAddress->setObjectName(QStringLiteral("edAddress"));
    edAddress->setReadOnly(true);
    edAddress->setToolTip(QStringLiteral("Адрес объектов (Del - очистить выбор)"));
    // The filter catches Delete on the read-only edit.
    edAddress->installEventFilter(this);
    sbViewTree = new QToolButton(this);
    sbViewTree->setObjectName(QStringLiteral("sbViewTree"));
    sbViewTree->setText(QStringLiteral("..."));
    sbViewTree->setToolTip(QStringLiteral("Указать адрес"));
    sbViewTree->setCheckable(true);
    sbViewTree->setAutoRaise(true);
    // Opens on mouse press rather than on click.
    connect(sbViewTree, &QToolButton::pressed, this, [this] { sbViewTreeMouseDown(); });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(edAddress, 1);
    layout->addWidget(sbViewTree);
    RegisterKladrPicker(this);
}

QString TfrmKLADR::GetAddress() const { return edAddress->text(); }

void TfrmKLADR::SetCode(const QString& code) {
    code_ = code;
    // Empty when the tree has no node for the code.
    fullName_ = frmTreeKLADR ? frmTreeKLADR->AddressOf(code, true) : QString();
    edAddress->setText(fullName_);
}

void TfrmKLADR::sbViewTreeMouseDown() {
    // Does nothing while the popup is shown, so another picker cannot take it over during a
    // choice.
    if (!frmTreeKLADR || frmTreeKLADR->isVisible()) return;
    const QPoint corner = edAddress->mapToGlobal(QPoint(0, edAddress->height()));
    // The popup is as wide as the whole picker and 300 px tall, placed at the edit's bottom-left
    // corner.
    frmTreeKLADR->setGeometry(corner.x(), corner.y(), width(), 300);
    // OnSelect is replaced on each drop, so the picker that opened the tree last receives its
    // choices.
    frmTreeKLADR->OnSelect = [this](const QString& code, const QString& fullName) { choose(code, fullName); };
    frmTreeKLADR->SelectCode(code_);
    frmTreeKLADR->DropButton = sbViewTree;
    frmTreeKLADR->show();
}

void TfrmKLADR::choose(const QString& code, const QString& fullName) {
    code_ = code;
    fullName_ = fullName;
    // The edit shows AddressOf's text, as SetCode does, while fullName_ keeps the path passed in.
    edAddress->setText(frmTreeKLADR ? frmTreeKLADR->AddressOf(code, true) : fullName);
    if (OnChange) OnChange(this, code, fullName);
    sbViewTree->setChecked(false);
}

bool TfrmKLADR::eventFilter(QObject* o, QEvent* e) {
    if (o == edAddress && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        edAddress->clear();
        code_.clear();
        fullName_.clear();
        // Delete clears the choice, reports an empty code and name, and consumes the key.
        if (OnChange) OnChange(this, QString(), QString());
        return true;
    }
    return QFrame::eventFilter(o, e);
}

}  // namespace velm
