"""The types that the API table names: what scripts pass and receive, how enums and records are described."""

from dataclasses import dataclass
from typing import Optional


@dataclass(frozen=True)
class Enum:
    name: str  # on Glimra, and the core's enum of the same name
    prefix: str  # of the constants on Glimra
    values: tuple  # the constants' names after the prefix, numbered from 0
    sized: bool = True  # stored as 32 bits, so a record keeps any value a script sets
    in_core: bool = True  # the core has an enum of the same name and values

    def constants(self):
        return [f"{self.prefix}_{value}" for value in self.values]

    @property
    def hint(self):
        """The inspector's names and values."""
        return ",".join(f"{value.replace('_', ' ').title()}:{number}" for number, value in enumerate(self.values))

    def core_value(self, value):
        return "".join(word.title() for word in value.split("_"))


@dataclass(frozen=True)
class ArrayOf:
    record: str


@dataclass(frozen=True)
class RecordOf:
    record: str


STRING = "String"
INT = "int"
BOOL = "bool"
STRINGS = "PackedStringArray"
ARRAY = "Array"
TASK = "GlimraTask"
VOID = "void"


@dataclass(frozen=True)
class Property:
    name: str
    type: object
    default: Optional[str] = None  # a C++ initialiser, where it is not the type's empty value
    core_type: Optional[str] = None  # the core's field type, where it is not the usual one
    note: Optional[str] = None  # what the core's header says about the field


@dataclass(frozen=True)
class Record:
    name: str
    properties: list
    to_core: bool = False
    from_core: bool = False
    note: Optional[str] = None  # what the core's header says about the record

    @property
    def class_name(self):
        return "Glimra" + self.name


def record(name, *properties, to_core=False, from_core=False, note=None):
    return Record(name, [p if isinstance(p, Property) else Property(*p) for p in properties], to_core, from_core, note)
