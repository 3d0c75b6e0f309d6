"""Builds calfirst._calfirst with the project's own CMake build, from the
repository this folder sits in; everything else is in pyproject.toml."""

import os
import re
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent.parent


def project_version() -> str:
    """The version in the one place it is kept: the CMake project."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(ZUXCalFirst\s+VERSION\s+([0-9.]+)", text)
    if not match:
        raise RuntimeError("no project version in CMakeLists.txt")
    return match.group(1)


class CMakeExtension(Extension):
    def __init__(self, name: str) -> None:
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        if not (ROOT / "include" / "calfirst.h").is_file():
            raise RuntimeError(f"{ROOT} is not the calfirst repository: build from a clone, "
                               "pip install ./python")
        build_dir = Path(self.build_temp).resolve() / "cmake"
        module_dir = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(len(os.sched_getaffinity(0)))
        options = ["-DCMAKE_BUILD_TYPE=Release", "-DCALFIRST_BUILD_TESTS=OFF", "-DCALFIRST_BUILD_TOOLS=OFF",
                   "-DCALFIRST_BUILD_PYTHON=ON", f"-DPython_EXECUTABLE={sys.executable}",
                   f"-DCALFIRST_PYTHON_MODULE_DIR={module_dir}"]
        # Further configure options of the project's own, such as -DCALFIRST_WITH_PLOTS=OFF.
        options += os.environ.get("CALFIRST_CMAKE_ARGS", "").split()
        try:  # pybind11 as a Python package (pip's build isolation) rather than Debian's pybind11-dev
            import pybind11
            options.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), *options], check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_calfirst", "-j", jobs],
                       check=True)


setup(version=project_version(), ext_modules=[CMakeExtension("calfirst._calfirst")], cmdclass={"build_ext": CMakeBuild})
