#!/usr/bin/env python3
"""Every link between the pages of the manual (docs/*.md) names a page that exists and, when
it has a #fragment, a heading of that page (anchors as the repository host makes them: lower
case, punctuation dropped, blanks as hyphens).
    link_check.py <source folder>"""
import os
import re
import sys


def anchor(heading):
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def main():
    docs = os.path.join(sys.argv[1], "docs")
    pages = {}
    for name in sorted(os.listdir(docs)):
        if name.endswith(".md"):
            with open(os.path.join(docs, name), encoding="utf-8") as f:
                pages[name] = f.read()
    anchors = {}
    for name, text in pages.items():
        prose = re.sub(r"```.*?```", "", text, flags=re.S)
        anchors[name] = {anchor(h) for h in re.findall(r"^#+ (.*)$", prose, re.M)}
    bad = []
    for name, text in pages.items():
        prose = re.sub(r"```.*?```", "", text, flags=re.S)
        for target in re.findall(r"\]\(([^)\s]+)\)", prose):
            if re.match(r"[a-z]+:", target):
                continue
            page, _, fragment = target.partition("#")
            page = page or name
            if not os.path.exists(os.path.normpath(os.path.join(docs, page))):
                bad.append("%s: no page %s" % (name, target))
            elif fragment and page in anchors and fragment not in anchors[page]:
                bad.append("%s: no heading for %s" % (name, target))
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
