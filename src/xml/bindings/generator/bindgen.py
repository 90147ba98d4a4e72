#!/usr/bin/env python3
"""Writes the typed XML binding units (<unit>.h and <unit>.cpp in ../generated) from their
element descriptions (<unit>.bind in this folder). With --check it writes nothing and fails
when a generated file differs from what the descriptions give (the build's drift test).

Description lines ('#' starts a comment, indentation marks members):
  unit <Name>                         the unit; its files are <Name>.h and <Name>.cpp
  uses <Unit> <Class>...              classes bound in another unit
  new <RootTag> <Class> <Function>    root function making a new document
  load <RootTag> <Class> <Function>   root function loading a file
  plain <Class> [base <Class>]        plain element (TXMLNode, or the base class given)
  collection <Class> <ItemTag> <ItemClass>   element collection of typed items
  textcollection <Class> <ItemTag>    element collection of text items (plain nodes)
members, in the order of the read operations:
  attr <Name> | intattr <Name>        attribute (text | signed 32-bit)
  text <Name> | int <Name> | uint <Name> | bool <Name>   text child (text | typed)
  child <Name> <Class>                single complex child
  list <Name> <ItemClass>             repeated child among siblings (list <ItemClass>List)
"""
import sys
from pathlib import Path

VALUE_KINDS = {
    # kind: (C++ type, getter helper, setter helper, setter parameter)
    "attr": ("QString", "GetAttr", "SetAttr", "const QString& Value"),
    "intattr": ("qint32", "GetIntAttr", "SetIntAttr", "qint32 Value"),
    "text": ("QString", "GetTextChild", "SetTextChild", "const QString& Value"),
    "int": ("qint32", "GetIntChild", "SetIntChild", "qint32 Value"),
    "uint": ("quint32", "GetUIntChild", "SetUIntChild", "quint32 Value"),
    "bool": ("bool", "GetBoolChild", "SetBoolChild", "bool Value"),
}


def iface(cls):
    assert cls.startswith("TXML"), cls
    return "IXML" + cls[4:]


def ptr(cls):
    return f"std::shared_ptr<{iface(cls)}>"


class Type:
    def __init__(self, shape, name, item_tag=None, item_class=None, base=None):
        self.shape, self.name, self.item_tag, self.item_class, self.base = shape, name, item_tag, item_class, base
        self.members = []  # (kind, name, class or None)

    def complex_members(self):
        return [m for m in self.members if m[0] in ("child", "list")]

    def lists(self):
        return [m for m in self.members if m[0] == "list"]


def parse(path):
    unit, uses, roots, types = None, [], [], []
    for raw in Path(path).read_text(encoding="utf-8").splitlines():
        line = raw.split("#", 1)[0].rstrip()
        if not line.strip():
            continue
        words = line.split()
        if raw[0] in " \t":
            kind = words[0]
            if kind in VALUE_KINDS:
                types[-1].members.append((kind, words[1], None))
            elif kind in ("child", "list"):
                types[-1].members.append((kind, words[1], words[2]))
            else:
                raise SystemExit(f"{path}: unknown member kind: {raw}")
            continue
        head = words[0]
        if head == "unit":
            unit = words[1]
        elif head == "uses":
            uses.append((words[1], words[2:]))
        elif head in ("new", "load"):
            roots.append((head, words[1], words[2], words[3]))
        elif head == "plain":
            types.append(Type("plain", words[1], base=words[3] if len(words) > 3 else None))
        elif head == "collection":
            types.append(Type("collection", words[1], words[2], words[3]))
        elif head == "textcollection":
            types.append(Type("textcollection", words[1], words[2]))
        else:
            raise SystemExit(f"{path}: unknown line: {raw}")
    return unit, uses, roots, types


def list_classes(types):
    seen, out = set(), []
    for t in types:
        for _, name, item in t.lists():
            if item not in seen:
                seen.add(item)
                out.append(item)
    return out


def getter_decl(kind, name, cls):
    if kind in VALUE_KINDS:
        return f"{VALUE_KINDS[kind][0]} Get_{name}()"
    if kind == "child":
        return f"{ptr(cls)} Get_{name}()"
    return f"{ptr(cls + 'List')} Get_{name}()"


def setter_decl(kind, name):
    return f"void Set_{name}({VALUE_KINDS[kind][3]})"


def item_ops(t):
    """Declarations of the item operations of a collection or list, in interface order."""
    if t.shape == "textcollection":
        return {"get": "QString Get_Item(int Index)",
                "add": "std::shared_ptr<IXMLNode> Add(const QString& Value)",
                "insert": "std::shared_ptr<IXMLNode> Insert(int Index, const QString& Value)"}
    p = ptr(t.item_class)
    return {"get": f"{p} Get_Item(int Index)", "add": f"{p} Add()", "insert": f"{p} Insert(int Index)"}


def interface_ops(t):
    """Operation declarations of a type's own interface, in the order of the conventions."""
    values = [m for m in t.members if m[0] in VALUE_KINDS]
    if t.shape == "plain":
        ops = [getter_decl(*m) for m in t.members]
        ops += [setter_decl(k, n) for k, n, _ in values]
        return ops
    ops = [getter_decl(*m) for m in values]
    items = item_ops(t)
    ops.append(items["get"])
    ops += [setter_decl(k, n) for k, n, _ in values]
    ops += [items["add"], items["insert"]]
    return ops


class ListType:
    def __init__(self, item_class):
        self.name = item_class + "List"
        self.shape, self.item_class, self.members = "list", item_class, []


def list_ops(lt):
    p = ptr(lt.item_class)
    return [f"{p} Add()", f"{p} Insert(int Index)", f"{p} Get_Item(int Index)"]


def iface_base(t):
    if t.shape == "plain":
        return f"public virtual {iface(t.base)}" if t.base else "public virtual IXMLNode"
    return "public virtual IXMLNodeCollection"


def class_base(t):
    if t.shape == "plain":
        return f"public {t.base}" if t.base else "public TXMLNode"
    return "public TXMLNodeCollection"


def has_hook(t):
    return t.shape in ("collection", "textcollection") or bool(t.complex_members())


def gen_header(unit, uses, roots, types, lists):
    h = []
    w = h.append
    w(f"#pragma once\n// Typed binding of the XML document unit {unit}.")
    w(f"// Generated by generator/bindgen.py from generator/{unit}.bind: edit that file, not this one.\n")
    w('#include "xml/bindings/XMLDoc.h"')
    for u, _ in uses:
        w(f'#include "xml/bindings/generated/{u}.h"')
    w("\nnamespace velm::xml {\n")
    for t in types:
        w(f"class {iface(t.name)};")
    for lt in lists:
        w(f"class {iface(lt.name)};")
    w("")
    # Interfaces.
    for t in types:
        w(f"class {iface(t.name)} : {iface_base(t)} {{\npublic:")
        w(f'    static constexpr InterfaceID IID{{"{iface(t.name)}"}};')
        for op in interface_ops(t):
            w(f"    virtual {op} = 0;")
        w("};\n")
    for lt in lists:
        w(f"class {iface(lt.name)} : public virtual IXMLNodeCollection {{\npublic:")
        w(f'    static constexpr InterfaceID IID{{"{iface(lt.name)}"}};')
        for op in list_ops(lt):
            w(f"    virtual {op} = 0;")
        w("};\n")
    # Classes: lists first (plain classes hold them), then the element classes in order.
    for lt in lists:
        w(f"class {lt.name} : public TXMLNodeCollection, public virtual {iface(lt.name)} {{\npublic:")
        w("    void* QueryInterface(const InterfaceID& iid) override;")
        for op in list_ops(lt):
            w(f"    {op} override;")
        w("};\n")
    for t in types:
        w(f"class {t.name} : {class_base(t)}, public virtual {iface(t.name)} {{\npublic:")
        w("    void* QueryInterface(const InterfaceID& iid) override;")
        for op in interface_ops(t):
            w(f"    {op} override;")
        if has_hook(t):
            w("\nprotected:\n    void AfterConstruction() override;")
        if t.lists():
            w("\nprivate:")
            for _, name, item in t.lists():
                w(f"    std::unique_ptr<{item}List> F{name};")
        w("};\n")
    for kind, tag, cls, fn in roots:
        arg = "" if kind == "new" else "const QString& FileName"
        w(f"// {'A new document' if kind == 'new' else 'The document loaded from the file'} with the "
          f"root element {tag} bound to {cls}{'' if kind == 'new' else '; empty when the document element has another name'}.")
        w(f"{ptr(cls)} {fn}({arg});")
    w("\n}  // namespace velm::xml")
    return "\n".join(h) + "\n"


def gen_getter_body(t, kind, name, cls):
    if kind in VALUE_KINDS:
        return f"return {VALUE_KINDS[kind][1]}(\"{name}\");"
    if kind == "child":
        return f"return GetChild<{iface(cls)}>(\"{name}\");"
    return f"return Handle<{iface(cls + 'List')}>(F{name}.get());"


def base_class(t):
    return t.base if t.base else ("TXMLNode" if t.shape == "plain" else "TXMLNodeCollection")


def query_interface(cls, base):
    i = iface(cls)
    return (f"void* {cls}::QueryInterface(const InterfaceID& iid)\n{{\n"
            f"    return &iid == &{i}::IID ? static_cast<{i}*>(this) : {base}::QueryInterface(iid);\n}}")


def gen_source(unit, roots, types, lists):
    c = []
    w = c.append
    w(f"// Generated by generator/bindgen.py from generator/{unit}.bind: edit that file, not this one.\n")
    w(f'#include "xml/bindings/generated/{unit}.h"\n')
    w("namespace velm::xml {\n")
    for lt in lists:
        w(query_interface(lt.name, "TXMLNodeCollection"))
        i = iface(lt.item_class)
        w(f"std::shared_ptr<{i}> {lt.name}::Add() {{ return Handle(InterfaceOf<{i}>(AddItem())); }}")
        w(f"std::shared_ptr<{i}> {lt.name}::Insert(int Index) {{ return Handle(InterfaceOf<{i}>(InsertItem(Index))); }}")
        w(f"std::shared_ptr<{i}> {lt.name}::Get_Item(int Index) {{ return Handle(InterfaceOf<{i}>(ItemAt(Index))); }}\n")
    for t in types:
        n = t.name
        w(query_interface(n, base_class(t)))
        if has_hook(t):
            w(f"void {n}::AfterConstruction()\n{{")
            if t.shape == "collection":
                w(f'    RegisterChildNode("{t.item_tag}", &CreateNodeObject<{t.item_class}>);')
            for kind, name, cls in t.complex_members():
                w(f'    RegisterChildNode("{name}", &CreateNodeObject<{cls}>);')
            for _, name, item in t.lists():
                w(f"    F{name} = std::make_unique<{item}List>();")
                w(f'    F{name}->InitHostedList(this, "{name}", &SupportsInterface<{iface(item)}>);')
            if t.shape == "collection":
                w(f'    SetItemTag("{t.item_tag}");')
                w(f"    SetItemInterface(&SupportsInterface<{iface(t.item_class)}>);")
            if t.shape == "textcollection":
                w(f'    SetItemTag("{t.item_tag}");')
                w("    SetItemInterface(&SupportsInterface<IXMLNode>);")
            w(f"    {base_class(t)}::AfterConstruction();\n}}")
        for kind, name, cls in t.members:
            w(f"{getter_decl(kind, name, cls).replace(f'Get_{name}(', f'{n}::Get_{name}(', 1)} {{ {gen_getter_body(t, kind, name, cls)} }}")
        if t.shape == "collection":
            i = iface(t.item_class)
            w(f"std::shared_ptr<{i}> {n}::Get_Item(int Index) {{ return Handle(InterfaceOf<{i}>(ItemAt(Index))); }}")
            w(f"std::shared_ptr<{i}> {n}::Add() {{ return Handle(InterfaceOf<{i}>(AddItem())); }}")
            w(f"std::shared_ptr<{i}> {n}::Insert(int Index) {{ return Handle(InterfaceOf<{i}>(InsertItem(Index))); }}")
        if t.shape == "textcollection":
            w(f"QString {n}::Get_Item(int Index) {{ return ItemText(Index); }}")
            w(f"std::shared_ptr<IXMLNode> {n}::Add(const QString& Value) {{ return Handle<IXMLNode>(AddTextItem(Value)); }}")
            w(f"std::shared_ptr<IXMLNode> {n}::Insert(int Index, const QString& Value) "
              f"{{ return Handle<IXMLNode>(InsertTextItem(Index, Value)); }}")
        for kind, name, _ in t.members:
            if kind in VALUE_KINDS:
                w(f"void {n}::Set_{name}({VALUE_KINDS[kind][3]}) {{ {VALUE_KINDS[kind][2]}(\"{name}\", Value); }}")
        w("")
    for kind, tag, cls, fn in roots:
        if kind == "new":
            w(f"{ptr(cls)} {fn}()\n{{")
            w('    auto doc = TXMLDocument::NewXMLDocument(QStringLiteral("1.0"));')
        else:
            w(f"{ptr(cls)} {fn}(const QString& FileName)\n{{")
            w("    auto doc = TXMLDocument::LoadXMLDocument(FileName);")
        w(f'    auto* root = InterfaceOf<{iface(cls)}>(doc->GetDocBinding("{tag}", &CreateNodeObject<{cls}>));')
        w(f"    return root ? {ptr(cls)}(doc, root) : nullptr;\n}}\n")
    w("}  // namespace velm::xml")
    return "\n".join(c) + "\n"


def main():
    here = Path(__file__).resolve().parent
    out_dir = here.parent / "generated"
    args = sys.argv[1:]
    check = "--check" in args
    files = [a for a in args if a != "--check"] or sorted(str(p) for p in here.glob("*.bind"))
    stale = []
    for f in files:
        unit, uses, roots, types = parse(f)
        lists = [ListType(item) for item in list_classes(types)]
        texts = {f"{unit}.h": gen_header(unit, uses, roots, types, lists),
                 f"{unit}.cpp": gen_source(unit, roots, types, lists)}
        for name, text in texts.items():
            target = out_dir / name
            if check:
                if not target.exists() or target.read_text(encoding="utf-8") != text:
                    stale.append(str(target))
            else:
                target.write_text(text, encoding="utf-8")
        if not check:
            print(f"{unit}: {len(types)} element classes, {len(lists)} list classes")
    if stale:
        print("Generated files differ from their descriptions; run generator/bindgen.py:", *stale, sep="\n  ")
        sys.exit(1)


if __name__ == "__main__":
    main()
