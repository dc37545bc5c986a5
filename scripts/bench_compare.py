#!/usr/bin/env python3
"""Builds of the window side by side: the floor, then each build in turn, in alternating order, under
one Xvfb, timed by the frame probe as in scripts/bench.sh. Prints, per program, the medians of the
first frame and of the last frame in the first 2.5 s (the complete window), the frames and the peak
memory, each against the floor's first frame. Figures only.

Usage: scripts/bench_compare.py ROUNDS NAME=BUILD_DIR[:VAR=VALUE,...] ...
  e.g. scripts/bench_compare.py 9 before=../old/build-bench after=build-bench
  BUILD_DIR holds src/lumenstave-configuration and src/qml (scripts/bench.sh makes build-bench);
  the floor and the probe come from build-bench. VAR=VALUE pairs go to that build's environment.
  BENCH_COLD=1: every run gets a home folder of its own (no Qt caches from before).
"""
import os, shutil, statistics, subprocess, sys, tempfile, time
if len(sys.argv) < 3:
    sys.exit(__doc__)
HERE = os.path.dirname(os.path.abspath(__file__))
BENCH = os.path.join(HERE, "..", "build-bench", "bench")
CONFIG = ('{"firmwareVersion":"2.1.0","productType":4,"forwardAKey":147,"forwardAModifier":0,'
          '"backAKey":146,"backAModifier":0,"blankAKey":66,"blankAModifier":0,"forwardBKey":132,'
          '"forwardBModifier":1,"backBKey":149,"backBModifier":3,"blankBKey":252,"blankBModifier":8,'
          '"keystrokeDelayTime":250,"lightRepeatA":3,"lightRepeatB":2,"lightCueAnimation":1}')
rounds=int(sys.argv[1]); variants=[]
work=tempfile.mkdtemp(prefix="ab-")
for arg in sys.argv[2:]:
    name, rest = arg.split("=",1)
    build, _, envs = rest.partition(":")
    prog=os.path.join(work,name); os.makedirs(prog)
    shutil.copy(os.path.join(build,"src","lumenstave-configuration"), prog)
    shutil.copytree(os.path.join(build,"src","qml"), os.path.join(prog,"qml"))
    extra=dict(e.split("=",1) for e in envs.split(",") if e)
    variants.append((name, os.path.join(prog,"lumenstave-configuration"), extra))
vol=os.path.join(work,"vol"); os.makedirs(vol); open(os.path.join(vol,"config.json"),"w").write(CONFIG)
r_fd, w_fd = os.pipe()
x=subprocess.Popen(["Xvfb","-displayfd",str(w_fd),"-screen","0","1280x900x24"],pass_fds=(w_fd,),stdout=subprocess.DEVNULL,stderr=subprocess.DEVNULL)
os.close(w_fd)
disp=":"+os.read(r_fd,16).decode().strip()
out=os.path.join(work,"swap.txt")
cold=bool(os.environ.get("BENCH_COLD"))
runtime=os.path.join(work,"runtime"); os.makedirs(runtime, mode=0o700)
base=dict(os.environ, DISPLAY=disp, LD_PRELOAD=os.path.join(BENCH,"liblumen-swap-probe.so"), SWAP_PROBE_OUT=out, LUMENSTAVE_SIMULATED_VOLUME=vol, XDG_RUNTIME_DIR=runtime)
base.pop("QT_QPA_PLATFORM",None)
def run(cmd, env):
    if os.path.exists(out): os.remove(out)
    p=subprocess.Popen(cmd,env=env,stdout=subprocess.DEVNULL,stderr=subprocess.DEVNULL)
    t=time.time()
    while not os.path.exists(out) and time.time()-t<20: time.sleep(0.02)
    time.sleep(2.5)
    s=open(out).read().split()
    mem=0
    for l in open(f"/proc/{p.pid}/status"):
        if l.startswith("VmHWM"): mem=int(l.split()[1])/1024
    p.terminate(); p.wait()
    d=dict(kv.split("=") for kv in s)
    return float(d["first_swap_ms"]), float(d["last_swap_ms"]), int(d["swaps"]), mem
res={"floor":[]}; res.update({v[0]:[] for v in variants})
home=os.path.join(work,"home"); os.makedirs(home)
try:
    for i in range(rounds):
        if cold: home=os.path.join(work,f"home{i}"); os.makedirs(home)
        env=dict(base,HOME=home)
        res["floor"].append(run([os.path.join(BENCH,"lumen-floor")],env))
        order = variants if i%2==0 else variants[::-1]
        for name,exe,extra in order:
            if cold:
                home=os.path.join(work,f"home{i}-{name}"); os.makedirs(home); env=dict(base,HOME=home)
            res[name].append(run([exe],dict(env,**extra)))
finally:
    x.terminate()
f0=statistics.median(r[0] for r in res["floor"])
print(f"{'':10}{'first':>8}{'last':>8}{'frames':>7}{'MB':>7}{'first/f':>9}{'last/f':>8}  ({rounds} rounds{', cold' if cold else ''})")
for k,v in res.items():
    fi=statistics.median(r[0] for r in v); la=statistics.median(r[1] for r in v)
    fr=statistics.median(r[2] for r in v); mb=statistics.median(r[3] for r in v)
    print(f"{k:10}{fi:8.0f}{la:8.0f}{fr:7.0f}{mb:7.1f}{fi/f0:9.2f}{la/f0:8.2f}")
shutil.rmtree(work,ignore_errors=True)
