#!/usr/bin/env python3
"""Fails when the class reference in docs/ and the API table disagree.

The prose stays hand-written; what the table describes must be there exactly: Glimra's methods with
their arguments, defaults and qualifiers, its signals and enum constants, and every record's
properties. A call that needs a scope must name it in its description. The event kinds' entries on
Glimra's page come from the table and must not be written in docs/ as well.

Usage: check_class_reference.py DOCS_DIR [STAMP_FILE]
"""

import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from api_types import ArrayOf, Enum, RecordOf  # noqa: E402
from class_reference_pages import entries, generated_entries, pages  # noqa: E402
from enums import OAUTH_SCOPE, SCOPE_TEXTS  # noqa: E402
from records import RECORDS  # noqa: E402
from singleton import ENUMS, METHODS, SIGNALS  # noqa: E402


def doc_type(kind):
    """The type and enum attributes the class reference gives a value of this kind."""
    if isinstance(kind, Enum):
        return ("int", f"Glimra.{kind.name}")
    if isinstance(kind, ArrayOf):
        return (f"Glimra{kind.record}[]", None)
    if isinstance(kind, RecordOf):
        return (f"Glimra{kind.record}", None)
    return (kind, None)


def doc_default(arg):
    if arg.default is None:
        return None
    if isinstance(arg.type, Enum):
        return str(arg.type.constants().index(arg.default))
    return '""' if arg.default == "String()" else arg.default


def described_params(element):
    return [(p.get("name"), p.get("type"), p.get("enum"), p.get("default")) for p in element.findall("param")]


def table_params(args):
    return [(arg.name, *doc_type(arg.type), doc_default(arg)) for arg in args]


def qualifiers(method):
    return "static" if method.static else "const" if method.const else None


def skeleton(method):
    """The method's entry in the class reference, for its prose to be written in."""
    qualified = f' qualifiers="{qualifiers(method)}"' if qualifiers(method) else ""
    lines = [f'\t\t<method name="{method.name}"{qualified}>']
    kind, enum = doc_type(method.returns)
    lines.append(f'\t\t\t<return type="{kind}"' + (f' enum="{enum}"' if enum else "") + " />")
    for index, (name, kind, enum, default) in enumerate(table_params(method.args)):
        attributes = f'index="{index}" name="{name}" type="{kind}"' + (f' enum="{enum}"' if enum else "")
        attributes += f' default="{default}"'.replace('""""', '"&quot;&quot;"') if default is not None else ""
        lines.append(f"\t\t\t<param {attributes} />")
    lines += ["\t\t\t<description>", "\t\t\t</description>", "\t\t</method>"]
    return "\n".join(lines)


def check_glimra(root):
    problems = []
    described = {m.get("name"): m for m in root.iter("method")}
    for method in METHODS:
        element = described.pop(method.name, None)
        if element is None:
            problems.append(f"Glimra.{method.name} is missing; its skeleton:\n{skeleton(method)}")
            continue
        if described_params(element) != table_params(method.args):
            problems.append(f"Glimra.{method.name} takes {table_params(method.args)}, "
                            f"the reference says {described_params(element)}")
        returns = element.find("return")
        if (returns.get("type"), returns.get("enum")) != doc_type(method.returns):
            problems.append(f"Glimra.{method.name} returns {doc_type(method.returns)}")
        if element.get("qualifiers") != qualifiers(method):
            problems.append(f"Glimra.{method.name} is {qualifiers(method) or 'neither const nor static'}")
        scope = SCOPE_TEXTS[OAUTH_SCOPE.values.index(method.scope)] if method.scope else None
        if scope and f'"{scope}"' not in element.find("description").text:
            problems.append(f"Glimra.{method.name} does not say that it needs the {scope} scope")
    problems += [f"Glimra.{name} is not in the API table" for name in described]

    signals = {s.get("name"): described_params(s) for s in root.iter("signal")}
    for signal in SIGNALS:
        if signals.pop(signal.name, None) != table_params(signal.args):
            problems.append(f"signal Glimra.{signal.name} is missing or takes other arguments")
    problems += [f"signal Glimra.{name} is not in the API table" for name in signals]

    constants = [(c.get("name"), c.get("value"), c.get("enum")) for c in root.iter("constant")]
    expected = [(constant, str(number), enum.name)
                for enum in ENUMS for number, constant in enumerate(enum.constants())]
    if constants != expected:
        missing, extra = sorted(set(expected) - set(constants)), sorted(set(constants) - set(expected))
        problems.append(f"Glimra's constants differ from the table's enums: missing {missing}, extra {extra}"
                        + ("" if set(constants) != set(expected) else ", or stand in another order"))
    return problems


def check_record(record, root):
    problems = []
    members = [(m.get("name"), m.get("type"), m.get("enum")) for m in root.iter("member")]
    expected = [(p.name, *doc_type(p.type)) for p in record.properties]
    if sorted(members) != sorted(expected):
        problems.append(f"{record.class_name}'s properties differ: missing {sorted(set(expected) - set(members))}, "
                        f"extra {sorted(set(members) - set(expected))}")
    methods = [m.get("name") for m in root.iter("method")]
    if methods != ["to_dictionary"]:
        problems.append(f"{record.class_name} has the methods {methods}, not to_dictionary alone")
    return problems


def written_twice(glimra_page):
    methods, constants = generated_entries()
    generated = set(methods) | {ET.fromstring(constant).get("name") for constant in constants}
    described = [name for tag in ("methods", "constants") for name, _ in entries(glimra_page, tag)[2]]
    return [f"Glimra.{name} comes from the API table; docs/Glimra.xml must not describe it"
            for name in described if name in generated]


def check(docs_dir):
    texts = pages(docs_dir)

    def load(name):
        text = texts.get(name + ".xml")
        return ET.fromstring(text) if text is not None else None

    with open(os.path.join(docs_dir, "Glimra.xml"), encoding="utf-8") as f:
        problems = written_twice(f.read())
    problems += check_glimra(load("Glimra"))
    for record in RECORDS:
        root = load(record.class_name)
        if root is None:
            problems.append(f"docs/{record.class_name}.xml is missing")
        else:
            problems += check_record(record, root)
    return problems


def main(docs_dir, stamp=None):
    problems = check(docs_dir)
    for problem in problems:
        print(f"class reference: {problem}", file=sys.stderr)
    if problems:
        return 1
    if stamp:
        with open(stamp, "w", encoding="utf-8"):
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
