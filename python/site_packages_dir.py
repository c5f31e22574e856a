"""Prints the folder a Python module belongs in under an installation prefix (argv[1]).

The folder of this Python's search path that lies under the prefix: on Debian
PREFIX/lib/python3.X/dist-packages for /usr/local, the user's site-packages for ~/.local.
Another prefix gets PREFIX/lib/python3.X/site-packages, which PYTHONPATH must then name.
"""
import os
import site
import sys
import sysconfig

prefix = os.path.realpath(os.path.abspath(os.path.expanduser(sys.argv[1])))
searched = list(sys.path)
if site.ENABLE_USER_SITE:
    searched.append(site.getusersitepackages())
for folder in searched:
    if not folder or not os.path.isabs(folder):
        continue
    real = os.path.realpath(folder)
    if real.startswith(prefix + os.sep) and os.path.basename(real) in ("site-packages", "dist-packages"):
        print(folder)
        break
else:
    print(sysconfig.get_path("platlib", "posix_prefix", vars={"platbase": prefix, "base": prefix}))
