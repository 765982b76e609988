"""The extension _vortamel is built by the project's CMake: one definition of
the core's sources and floating-point options for the program and the
package. setuptools runs it and puts the module into the package."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(__file__).resolve().parent


def project_version() -> str:
    """The program's version, written once: project(vortamel VERSION x.y ...) in CMakeLists.txt."""
    cmake = SOURCE / "CMakeLists.txt"
    found = re.search(r"^project\(vortamel\s+VERSION\s+([0-9]+(?:\.[0-9]+)+)[\s)]", cmake.read_text(), re.MULTILINE)
    if not found:
        raise RuntimeError(f"{cmake}: no line 'project(vortamel VERSION x.y ...)' to take the version from")
    return found.group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(SOURCE), "-B", str(build),
            "-DVORTAMEL_PYTHON=ON", "-DVORTAMEL_DISPLAY=ON", "-DVORTAMEL_TESTS=OFF", "-DVORTAMEL_BENCH=OFF",
            "-DCMAKE_BUILD_TYPE=Release",
            f"-DPython_EXECUTABLE={sys.executable}", f"-DPYTHON_EXECUTABLE={sys.executable}",
        ]
        subprocess.run(configure, check=True)
        jobs = str(len(os.sched_getaffinity(0)))
        subprocess.run(["cmake", "--build", str(build), "--target", "_vortamel", "vortamel_figure_module", "-j", jobs],
                       check=True)
        target = Path(self.get_ext_fullpath(ext.name))
        built = build / "python" / target.name
        if not built.exists():
            raise RuntimeError(f"CMake built no {built}: is Python's extension suffix the one CMake found?")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)
        # The figure module of the program that the extension runs (python -m vortamel), beside it.
        shutil.copyfile(build / "vortamel-figure.so", target.parent / "vortamel-figure.so")


setup(
    version=project_version(),
    ext_modules=[Extension("vortamel._vortamel", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # setuptools' own build folder beside the project's others, not in build/ (the program's).
    options={"build": {"build_base": "build-python/setuptools"}},
)
