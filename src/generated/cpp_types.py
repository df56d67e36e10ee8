"""How the engine layer spells the table's types in C++."""

from api_types import ARRAY, BOOL, INT, STRING, STRINGS, TASK, VOID, ArrayOf, Enum, RecordOf


def member_type(kind):
    if kind == STRING:
        return "String"
    if kind == INT:
        return "int64_t"
    if kind == BOOL:
        return "bool"
    if kind == STRINGS:
        return "PackedStringArray"
    if kind == ARRAY:
        return "Array"
    if kind == TASK:
        return "Ref<GlimraTask>"
    if kind == VOID:
        return "void"
    if isinstance(kind, Enum):
        return f"Glimra::{kind.name}"
    if isinstance(kind, ArrayOf):
        return f"TypedArray<Glimra{kind.record}>"
    if isinstance(kind, RecordOf):
        return f"Ref<Glimra{kind.record}>"
    raise ValueError(kind)


def parameter(kind, name):
    by_value = kind in (INT, BOOL) or isinstance(kind, Enum)
    return f"{member_type(kind)} {name}" if by_value else f"const {member_type(kind)} &{name}"


def write_if_changed(path, text):
    try:
        with open(path, "r", encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
