#!/usr/bin/env python3
"""The web page as one HTML file: its style sheet, its scripts (the modules
joined into one) and the WebAssembly module (base64) inside, so that it
works opened from disk, with no server, and loads nothing else.

    single_page.py WEB_DIR OUT.html

WEB_DIR holds the built page (index.html, style.css, the scripts and
vrxfile.wasm). The page's policy then allows exactly the scripts and the
style sheet inside it, by their hashes, and no address at all.
"""
import base64
import hashlib
import pathlib
import re
import sys

# The modules in the order they import each other.
MODULES = ["vrxfile.js", "page-text.js", "app.js"]


def joined_modules(web):
    parts = []
    for name in MODULES:
        text = (web / name).read_text(encoding="utf-8")
        text = re.sub(r'^import [^;]*? from "\./[\w-]+\.js";\n', "", text, flags=re.M)
        text = re.sub(r"^export (?=(async function|function|class|const|let) )", "", text, flags=re.M)
        if re.search(r"^\s*(import|export)\b", text, flags=re.M):
            sys.exit(f"single_page.py: {name} has an import or export this script cannot join")
        parts.append(f"// ---- {name}\n{text}")
    return "\n".join(parts)


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode() + "'"


def replace_once(html, old, new):
    if html.count(old) != 1:
        sys.exit(f"single_page.py: index.html does not hold {old!r} once")
    return html.replace(old, new)


def main():
    web, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    html = (web / "index.html").read_text(encoding="utf-8")
    style = (web / "style.css").read_text(encoding="utf-8")
    script = joined_modules(web)
    check = (web / "load-check.js").read_text(encoding="utf-8")
    module = base64.b64encode((web / "vrxfile.wasm").read_bytes()).decode()

    policy = (f"default-src 'none'; img-src blob: data:; "
              f"script-src {digest(script)} {digest(check)} 'wasm-unsafe-eval'; style-src {digest(style)}")
    html = re.sub(r'(http-equiv="Content-Security-Policy"\s+content=")[^"]*"',
                  lambda m: m.group(1) + policy + '"', html, count=1)
    html = replace_once(html, '<link rel="stylesheet" href="style.css">', f"<style>{style}</style>")
    html = replace_once(html, '<script type="module" src="app.js"></script>',
                        f'<script type="module">{script}</script>')
    html = replace_once(html, '<script src="load-check.js" defer></script>', f"<script>{check}</script>")
    html = replace_once(html, "this page, its script and its WebAssembly module are all it loads.",
                        "this one file holds the page, its script and its WebAssembly module, "
                        "and it loads nothing else.")
    html = replace_once(html, "</body>",
                        f'<script type="application/octet-stream" id="vrxfile-wasm">{module}</script>\n</body>')
    for closing in ("</script", "</style"):
        inside = script + check if closing == "</script" else style
        if closing in inside:
            sys.exit(f"single_page.py: a script or the style sheet holds {closing}")
    out.write_text(html, encoding="utf-8")


main()
