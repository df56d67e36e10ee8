"""The class reference's pages as the engine writes them: docs/ with each event kind's entries on
Glimra's page (its constant, wait method and subscribe method) written from the API table.

Every reader of docs/ takes its pages from here.
"""

import os
import re

from enums import OAUTH_SCOPE, SCOPE_TEXTS
from event_kinds import EVENT_KINDS, EVENT_STREAM_KIND
from singleton import ENUMS

WAIT = """\t\t<method name="{wait}">
\t\t\t<return type="GlimraTask" />
\t\t\t<param index="0" name="event_stream_desc" type="GlimraEventStreamDesc" />
\t\t\t<description>
\t\t\t\tResolves with the next [Glimra{record}] of the subscription [param event_stream_desc], which must have been opened with [constant EVENT_STREAM_KIND_{constant}]: the oldest event buffered for it, or else the next one to arrive. Call it again after each event to keep reading.
\t\t\t\tWaiting on a closed subscription is an error: the task fails with "stream is closed (or key is just invalid)", and with "wrong type of subscription for this function" when the subscription is of another kind. A wait still pending when its subscription is closed fails with "terminating stream".
\t\t\t</description>
\t\t</method>
"""

SUBSCRIBE = """\t\t<method name="{subscribe}">
\t\t\t<return type="GlimraTask" />
\t\t\t<description>
\t\t\t\tOpens a [GlimraEventStream] of {stream_of} ([constant EVENT_STREAM_KIND_{constant}]); its events are [Glimra{record}] records. The task resolves with the stream.{needs} Read its events regularly and close it when done; see [GlimraEventStream].
\t\t\t</description>
\t\t</method>
"""

CONSTANT = """\t\t<constant name="EVENT_STREAM_KIND_{constant}" value="{value}" enum="EventStreamKind">
\t\t\t{summary}{needs} Read with [method {wait}].
\t\t</constant>
"""

ENTRY = re.compile(r"\t\t<(method|constant) name=\"([^\"]+)\".*?\n\t\t</\1>\n", re.DOTALL)


def needs(kind):
    if kind.scope is None:
        return ""
    return f' Needs the [code]"{SCOPE_TEXTS[OAUTH_SCOPE.values.index(kind.scope)]}"[/code] scope.'


def generated_entries():
    """Glimra's per-kind methods by name and its EventStreamKind constants in order, as XML."""
    methods, constants = {}, []
    for value, kind in enumerate(EVENT_KINDS):
        fields = dict(wait=kind.wait, subscribe=kind.subscribe, record=kind.record.name, constant=kind.constant,
                      stream_of=kind.stream_of, summary=kind.summary, needs=needs(kind), value=value)
        methods[kind.wait] = WAIT.format(**fields)
        methods[kind.subscribe] = SUBSCRIBE.format(**fields)
        constants.append(CONSTANT.format(**fields))
    return methods, constants


def entries(text, tag):
    """The span of the page's section of tag ("methods", "constants") and its entries as (name, XML)."""
    start = text.index(f"\t<{tag}>\n") + len(f"\t<{tag}>\n")
    end = text.index(f"\t</{tag}>\n", start)
    return start, end, [(match.group(2), match.group(0)) for match in ENTRY.finditer(text, start, end)]


def with_event_kind_entries(text):
    """Glimra's page with the kinds' methods in name order and their constants after the enums before theirs."""
    methods, constants = generated_entries()
    start, end, described = entries(text, "constants")
    at = sum(len(enum.constants()) for enum in ENUMS[:ENUMS.index(EVENT_STREAM_KIND)])
    merged = [xml for _, xml in described[:at]] + constants + [xml for _, xml in described[at:]]
    text = text[:start] + "".join(merged) + text[end:]
    start, end, described = entries(text, "methods")
    merged = sorted(described + list(methods.items()))
    return text[:start] + "".join(xml for _, xml in merged) + text[end:]


def page_text(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return with_event_kind_entries(text) if os.path.basename(path) == "Glimra.xml" else text


def pages(docs_dir):
    """Each page's file name and its text as the engine writes it."""
    names = sorted(name for name in os.listdir(docs_dir) if name.endswith(".xml"))
    return {name: page_text(os.path.join(docs_dir, name)) for name in names}
