"""pick_files on a Dask cluster: the files spread over the workers.

    >>> from dask.distributed import Client
    >>> import calfirst.dask
    >>> rows = calfirst.dask.pick_files(paths)                        # a LocalCluster for the call
    >>> rows = calfirst.dask.pick_files(paths, client=Client("tcp://scheduler:8786"))

With a real scheduler, every worker needs calfirst installed and must see
the files under the same paths (a shared file system); the rows name each
file as it was given.

In a script, call it under ``if __name__ == "__main__":``: the local
cluster's worker processes import the script again, and without the guard
each would start a cluster of its own.
"""

import ast
import inspect
import math
import os
import sys
from typing import Any, Iterable, List, Optional, Union

import pandas as pd

from . import _calfirst
from ._files import PathLike, _paths, _require_files
from ._files import pick_files as _pick_files_here
from ._pick import _threads, default_threads


_GUARD = 'put the call under if __name__ == "__main__": so that it runs in your own process only'


def _refuse_in_a_worker_import() -> None:
    """A worker process importing the caller's script: starting a cluster there would never end.

    A process that multiprocessing spawns runs the parent's script again
    as the module __mp_main__, apart from its own __main__, while it starts
    (multiprocessing's own check reads the same flag); elsewhere the two
    names are one module.
    """
    import multiprocessing

    main = sys.modules.get("__mp_main__")
    starting = getattr(multiprocessing.current_process(), "_inheriting", False)
    if starting or (main is not None and main is not sys.modules.get("__main__")):
        raise RuntimeError("calfirst.dask.pick_files was called while a Dask worker process imports your script "
                           f"({getattr(main, '__file__', None) or 'the main module'}); {_GUARD}")


def _is_main_test(test: ast.expr) -> bool:
    """__name__ == "__main__", either way round."""
    if not (isinstance(test, ast.Compare) and len(test.ops) == 1 and isinstance(test.ops[0], ast.Eq)):
        return False
    sides = [test.left, test.comparators[0]]
    return (any(isinstance(s, ast.Name) and s.id == "__name__" for s in sides)
            and any(isinstance(s, ast.Constant) and s.value == "__main__" for s in sides))


def _refuse_an_unguarded_script() -> None:
    """The worker processes of a local cluster import the script again: a call it makes outside
    if __name__ == "__main__": would run in each of them, and the cluster never start."""
    main = sys.modules.get("__main__")
    path = getattr(main, "__file__", None)
    frame = inspect.currentframe()
    while frame is not None and not (frame.f_globals is getattr(main, "__dict__", None)
                                     and frame.f_code.co_name == "<module>"):
        frame = frame.f_back
    if not path or frame is None:
        return  # not from a script's own statements: an interactive session, a notebook, a test runner
    line = frame.f_lineno
    try:
        with open(path, encoding="utf-8") as script:
            tree = ast.parse(script.read())
    except (OSError, SyntaxError, UnicodeDecodeError):
        return
    guarded = any(isinstance(node, ast.If) and _is_main_test(node.test) and node.lineno <= line <= node.end_lineno
                  for node in ast.walk(tree))
    if not guarded:
        raise RuntimeError(f"calfirst.dask.pick_files is called at line {line} of {path} outside "
                           f"if __name__ == \"__main__\":, and the local cluster's worker processes import the "
                           f"script again; {_GUARD}")


def _chunks(items: List[bytes], count: int) -> List[List[bytes]]:
    size = max(1, math.ceil(len(items) / count))
    return [items[i:i + size] for i in range(0, len(items), size)]


def pick_files(paths: Union[PathLike, Iterable[PathLike]], client: Any = None, jobs_per_worker: int = 1, *,
               workers: Optional[int] = None, **options: Any) -> pd.DataFrame:
    """:func:`calfirst.pick_files` with the files spread over a ``dask.distributed`` cluster.

    client: a ``distributed.Client``; without one, a LocalCluster of
    ``workers`` processes (default: the cores / jobs_per_worker) on this
    machine's loopback starts for the call and stops after it.
    jobs_per_worker: threads each task reads and picks its files on.
    options: the keywords of calfirst.pick_files (dt, scale, raw, columns ...).

    Returns the same DataFrame as calfirst.pick_files, rows in input order;
    a file that cannot be read gives its error row. Tasks of a worker that
    is lost are run again on another by Dask.
    """
    _require_files()
    _refuse_in_a_worker_import()
    jobs = _threads(jobs_per_worker)
    files = _calfirst.expand_inputs(_paths(paths))
    if not files:
        return _pick_files_here([], **options)
    if client is not None:
        return _run(client, files, jobs, options)
    _refuse_an_unguarded_script()
    from distributed import Client, LocalCluster

    count = workers if workers is not None else max(1, default_threads() // jobs)
    with LocalCluster(n_workers=count, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None) as cluster, Client(cluster, set_as_default=False) as local:
        return _run(local, files, jobs, options)


def _run(client: Any, files: List[bytes], jobs: int, options: dict) -> pd.DataFrame:
    # A few tasks per worker thread: the load balances and a lost worker costs little.
    slots = max(1, sum(client.nthreads().values()))
    names = [os.fsdecode(f) for f in files]
    futures = client.map(_pick_files_here, _chunks(names, 4 * slots), jobs=jobs, pure=False, **options)
    return pd.concat(client.gather(futures), ignore_index=True)
