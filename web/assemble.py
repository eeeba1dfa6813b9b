#!/usr/bin/env python3
"""Makes the one page: web/page.html with the worker (the three programs' modules, their
WebAssembly embedded, and web/worker.js), the zip library with its license, web/page.js, and
the version and licence of d88cut in its footer written into it, so that the file needs nothing
else."""
import html as markup
import sys
from pathlib import Path


def script_text(text, what):
    # Placed as is inside a script element: these would end it, or change how it is parsed.
    for marker in ("</script", "<!--"):
        if marker in text.lower():
            sys.exit(f"assemble: {what} holds {marker}")
    return text


def footer(license_path, version):
    # The licence travels with the page, which is passed on as one file.
    license_text = Path(license_path).read_text(encoding="utf-8")
    holder = next(line for line in license_text.splitlines() if line.startswith("Copyright"))
    about = f"d88cut {version} &middot; {markup.escape(holder)} &middot; MIT License"
    return {"<!--ABOUT-->": about, "<!--LICENSE-->": markup.escape(license_text)}


def main(template, page_script, worker_script, zip_script, zip_license, license_path, version, output, modules):
    html = Path(template).read_text(encoding="utf-8")
    for marker, text in footer(license_path, version).items():
        html = html.replace(marker, text)
    worker = "\n".join(script_text(Path(m).read_text(encoding="utf-8"), m) for m in modules)
    worker += "\n" + script_text(Path(worker_script).read_text(encoding="utf-8"), worker_script)
    license_text = Path(zip_license).read_text(encoding="utf-8").replace("*/", "* /")
    zip_library = ("<script>\n/* fflate, the zip library of the page's downloads. Its license:\n\n" + license_text +
                   "*/\n" + script_text(Path(zip_script).read_text(encoding="utf-8"), zip_script) + "\n</script>")
    page = script_text(Path(page_script).read_text(encoding="utf-8"), page_script)
    html = html.replace("<!--WORKER-->", worker).replace("<!--ZIP-->", zip_library).replace("<!--PAGE-->", page)
    Path(output).write_text(html, encoding="utf-8")


if __name__ == "__main__":
    if len(sys.argv) < 10:
        sys.exit("usage: assemble.py TEMPLATE PAGE_JS WORKER_JS ZIP_JS ZIP_LICENSE LICENSE VERSION OUTPUT MODULE.js...")
    main(*sys.argv[1:9], sys.argv[9:])
