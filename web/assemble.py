#!/usr/bin/env python3
"""Makes the one page: web/page.html with the three programs' modules (their WebAssembly
embedded) and web/page.js written into it, so that the file needs nothing else."""
import sys
from pathlib import Path


def main(template, page_script, output, modules):
    html = Path(template).read_text(encoding="utf-8")
    scripts = "\n".join("<script>\n" + Path(module).read_text(encoding="utf-8") + "\n</script>" for module in modules)
    # The page's code is placed as is; a literal "</script" inside it would end the element.
    code = Path(page_script).read_text(encoding="utf-8")
    for text in [code] + [Path(m).read_text(encoding="utf-8") for m in modules]:
        if "</script" in text:
            sys.exit("assemble: a script holds </script")
    html = html.replace("<!--MODULES-->", scripts).replace("<!--PAGE-->", code)
    Path(output).write_text(html, encoding="utf-8")


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit("usage: assemble.py TEMPLATE PAGE_JS OUTPUT MODULE.js...")
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
