#!/usr/bin/env python3
"""The playbooks of deploy/ansible run by Debian's ansible-core against three
stations on this machine (ansible_connection=local), each with its own drive
C: under a temporary directory:

  st1  a good station, its drive named by station_drive_c
  st2  a station that cannot install: the path of its update directory
       C:\\KORA\\Update is taken by a file
  st3  a good station without station_drive_c: the program's default drive
       under $HOME

usage: fleet_test.py lint SOURCE_DIR
       fleet_test.py fleet SOURCE_DIR BIN_DIR
Exit status 0 when every check holds; each failed check is printed."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

PACKAGE_PASSWORD = "HarborLanterns7351"
REPORT_PASSWORD = "914"
PLAYBOOKS = ("rollout.yml", "collect-reports.yml", "install.yml")

failures = []


def check(ok, what, detail=""):
    print(("ok:   " if ok else "FAIL: ") + what)
    if not ok:
        failures.append(what)
        if detail:
            print("  " + detail.replace("\n", "\n  "))
    return ok


def run(argv, env, cwd, encoding="utf-8"):
    p = subprocess.run(argv, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return p.returncode, p.stdout.decode(encoding, errors="replace")


def ansible_env(tmp):
    """Ansible kept inside tmp (its home, its temporary files, the stations'
    temporary files), three stations at once, plain output."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("ANSIBLE_") and k != "STATION_DRIVE_C"}
    home = os.path.join(tmp, "home")
    station_tmp = os.path.join(tmp, "station-tmp")
    os.makedirs(home, exist_ok=True)
    os.makedirs(station_tmp, exist_ok=True)
    env.update(HOME=home, TMPDIR=station_tmp, LC_ALL="C.UTF-8", ANSIBLE_FORKS="3",
               ANSIBLE_NOCOLOR="1", ANSIBLE_LOCAL_TEMP=os.path.join(tmp, "ansible-local"),
               ANSIBLE_REMOTE_TMP=os.path.join(tmp, "ansible-remote"),
               ANSIBLE_CONFIG=os.path.join(tmp, "no-ansible.cfg"))
    return env


def lint(source):
    source = os.path.abspath(source)
    playbooks = os.path.join(source, "deploy", "ansible")
    with tempfile.TemporaryDirectory(prefix="station-deploy-lint-") as tmp:
        env = ansible_env(tmp)
        for playbook in PLAYBOOKS:
            rc, out = run(["ansible-playbook", "-i", "stations.example.ini", "--syntax-check",
                           playbook], env, playbooks)
            check(rc == 0, f"ansible-playbook --syntax-check {playbook}", out)
        rc, out = run(["ansible-lint", "--offline", "--nocolor", *PLAYBOOKS], env, playbooks)
        check(rc == 0, "ansible-lint passes the three playbooks", out)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_station(drive):
    """The few files a station has: the updater the queue is for, a database,
    a log."""
    write(os.path.join(drive, "KORA", "MirsalUpdate.exe"), b"MZ updater stand-in\n")
    write(os.path.join(drive, "KORA", "DB", "MIRSALDB.FDB"), os.urandom(20000))
    write(os.path.join(drive, "KORA", "LogFiles", "pumps.log"), b"10:15 pump 3: no pulse\r\n" * 50)


def make_package(tmp):
    """An update package of two files, made by zip with the package password."""
    src = os.path.join(tmp, "package")
    write(os.path.join(src, "Mirsal.exe"), os.urandom(30000))
    write(os.path.join(src, "prices.ini"), b"[Prices]\r\nAI95=56.10\r\n")
    write(os.path.join(src, "FILES.ini"),
          b"[ExeFiles]\r\nCount=3\r\nFile0=Mirsal.exe\r\nCDir0=C:\\KORA\r\nExecute0=1\r\n"
          b"File1=prices.ini\r\nCDir1=C:\\KORA\\DB\r\n")
    package = os.path.join(tmp, "fleet.Ov9")
    subprocess.run(["zip", "-q", "-X", "-P", PACKAGE_PASSWORD, package, "FILES.ini",
                    "Mirsal.exe", "prices.ini"], cwd=src, check=True)
    return package


def recap(out):
    """{host: {"ok": n, "changed": n, "failed": n, ...}} from PLAY RECAP."""
    hosts = {}
    for m in re.finditer(r"^(\S+)\s+:\s+((?:\w+=\d+\s*)+)$", out, re.M):
        hosts[m.group(1)] = {k: int(v) for k, v in re.findall(r"(\w+)=(\d+)", m.group(2))}
    return hosts


def leftovers(tmp, prefix):
    station_tmp = os.path.join(tmp, "station-tmp")
    return [n for n in os.listdir(station_tmp) if n.startswith(prefix)]


def fleet(source, bin_dir):
    source = os.path.abspath(source)
    playbooks = os.path.join(source, "deploy", "ansible")
    oracle = os.path.join(source, "tests", "update", "queue_oracle.py")
    station_host = os.path.join(os.path.abspath(bin_dir), "station-host")
    tmp = tempfile.mkdtemp(prefix="station-deploy-")
    try:
        env = ansible_env(tmp)
        drives = {
            "st1": os.path.join(tmp, "st1", "drive_c"),
            "st2": os.path.join(tmp, "st2", "drive_c"),
            "st3": os.path.join(env["HOME"], ".local", "share", "mirsal-station", "drive_c"),
        }
        for drive in drives.values():
            make_station(drive)
        write(os.path.join(drives["st2"], "KORA", "Update"), b"a file where the directory goes\n")
        inventory = os.path.join(tmp, "stations.ini")
        with open(inventory, "w") as f:
            f.write("[stations]\n"
                    f"st1 station_drive_c={drives['st1']}\n"
                    f"st2 station_drive_c={drives['st2']}\n"
                    "st3\n\n[stations:vars]\n"
                    "ansible_connection=local\n"
                    "ansible_python_interpreter={{ ansible_playbook_python }}\n"
                    f"station_host={station_host}\n")
        package = make_package(tmp)
        playbook = lambda name, *extra: run(  # noqa: E731
            ["ansible-playbook", "-i", inventory, os.path.join(playbooks, name), *extra], env, tmp)

        # Without a package nothing is done on any station.
        rc, out = playbook("rollout.yml")
        check(rc != 0 and "name the update package" in out,
              "rollout without a package stops with the reason", out)
        check(not any(h.startswith("st") for h in recap(out)),
              "rollout without a package touches no station", out)

        rc, out = playbook("rollout.yml", "-e", "package=" + package)
        print(out)
        hosts = recap(out)
        check(rc != 0, f"rollout with a failed station exits non-zero (got {rc})")
        for host in ("st1", "st3"):
            h = hosts.get(host, {})
            check(h.get("failed") == 0 and h.get("unreachable") == 0 and h.get("changed") == 1,
                  f"recap: {host} changed once (the install), not failed ({h})")
        h = hosts.get("st2", {})
        check(h.get("failed") == 1 and h.get("changed") == 0, f"recap: st2 failed, unchanged ({h})")
        check(out.count("содержало 2 файлов и добавлено в очередь") == 2,
              "the two good stations' messages are shown")
        check(re.search(r"fatal: \[st2\]: FAILED! => .*\"msg\": \"Ошибка при обновлении", out)
              is not None, "st2 fails with its own message")
        for host in ("st1", "st3"):
            queue = os.path.join(drives[host], "KORA", "Update", "MirsalUpdate.ini")
            rc_q, text = run([sys.executable, oracle, queue], env, tmp)
            check(rc_q == 0 and "[FILES]" in text and "Mirsal.exe" in text and "prices.ini" in text,
                  f"{host} queued both files in MirsalUpdate.ini", text)
            check(os.path.isfile(os.path.join(drives[host], "KORA", "Update", "Mirsal.exe")),
                  f"{host} has Mirsal.exe in C:\\KORA\\Update")
        check(os.path.isfile(os.path.join(drives["st2"], "KORA", "Update")),
              "st2's file in the update directory's place is left as it was")
        check(not leftovers(tmp, "mirsal-update."), "no copied package stays on a station",
              str(leftovers(tmp, "mirsal-update.")))

        reports = os.path.join(tmp, "reports")
        rc, out = playbook("collect-reports.yml", "-e", "reports_dir=" + reports,
                           "-e", "report_run=fleet-check-7")
        print(out)
        check(rc == 0, f"collect-reports exits 0 (got {rc})")
        hosts = recap(out)
        for host in drives:
            h = hosts.get(host, {})
            check(h.get("failed") == 0 and h.get("changed", 0) >= 1,
                  f"recap: {host} made its report ({h})")
            archive = os.path.join(reports, host + ".7z")
            if not check(os.path.isfile(archive), f"{host}.7z was brought back"):
                continue
            rc_t, text = run(["7z", "t", "-p" + REPORT_PASSWORD, archive], env, tmp)
            check(rc_t == 0 and "Everything is Ok" in text, f"7z t -p914 accepts {host}.7z", text)
            rc_l, text = run(["7z", "l", "-slt", "-p" + REPORT_PASSWORD, archive], env, tmp)
            check("Path = MIRSALDB.FDB" in text and "pumps.log" in text,
                  f"{host}.7z is a full report (database and logs)", text)
            # The description is written in the station's code page.
            rc_x, info = run(["7z", "x", "-so", "-p" + REPORT_PASSWORD, archive, "info.txt"], env,
                             tmp, "cp1251")
            check(f"run fleet-check-7, station {host}" in info,
                  f"{host}.7z's description names the run and the station", info)
        check(not leftovers(tmp, "mirsal-report."), "no report stays on a station",
              str(leftovers(tmp, "mirsal-report.")))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "lint":
        lint(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == "fleet":
        fleet(sys.argv[2], sys.argv[3])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for tool in ("ansible-playbook", "ansible-lint"):
        if shutil.which(tool) is None:
            print(f"{tool} is missing: scripts/install-deps.sh installs it")
    print(f"{len(failures)} check(s) failed" if failures else "all checks hold")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
