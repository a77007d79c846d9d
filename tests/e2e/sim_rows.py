#!/usr/bin/env python3
"""What a view should list, from the simulator's own answer, compared with a list read back
from the live window (the driver's "list" output on standard input: a header line, then one
tab-separated line per item, cells in display order).

  sim_rows.py token                    a session token (SIM_URL, SIM_USER, SIM_PASSWORD)
  sim_rows.py check KEY                the list shows the simulator's rows for KEY, in order
  sim_rows.py count KEY                how many rows KEY should show
  sim_rows.py filtered NEEDLE FULL     the list is FULL (a saved list) filtered by NEEDLE
  sim_rows.py sorted TITLE asc|desc FULL   the list is FULL stably sorted by column TITLE

SIM_URL is the plain-HTTP base (http://127.0.0.1:PORT), SIM_TOKEN the token for check and
count. Only the columns named below are compared; cells that move with time (rates, load,
clock, byte counts) are left out. Exit code 0 when the list matches, 1 with the differences.
"""
import io
import json
import os
import sys
import urllib.error
import urllib.request

API = "/cgi-bin/tes-quillet-api?action="


def call(action, body=None):
    request = urllib.request.Request(os.environ["SIM_URL"] + API + action, data=body)
    if "SIM_TOKEN" in os.environ:
        request.add_header("Authorization", "Bearer " + os.environ["SIM_TOKEN"])
    if body is not None:
        request.add_header("Content-Type", "application/json")
    try:
        with urllib.request.urlopen(request, timeout=30) as answer:
            return decode(answer.read())
    except urllib.error.HTTPError as error:
        # The client does not look at the HTTP status either, only at the body.
        return decode(error.read())


def decode(body):
    """Bytes that are not UTF-8 (a router's Latin-1 name) show as U+FFFD, as in the client."""
    return json.loads(body.decode("utf-8", "replace"))


def text(value, fallback=""):
    """A JSON member as the client shows it: strings as they are, whole numbers in decimal,
    other numbers in six significant digits, booleans as true/false, anything else the fallback."""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, str):
        return value
    if isinstance(value, (int, float)):
        if float(value).is_integer() and abs(value) < 2**63:
            return str(int(value))
        return format(value, ".6g")
    return fallback


def member(obj, name):
    return obj.get(name) if isinstance(obj, dict) else None


def f(name, fallback=""):
    return lambda e: text(member(e, name), fallback)


def flag(name, yes, no):
    return lambda e: yes if member(e, name) is True or text(member(e, name)) in ("1", "true") else no


def array(name, columns, keep=None):
    def rows(answer):
        items = member(answer, name)
        items = items if isinstance(items, list) else []
        return [{title: cell(e) for title, cell in columns.items()} for e in items if keep is None or keep(e)]
    return rows


def properties(label_title, value_title, entries):
    """Fixed label rows; a value of None is not compared (it moves with time)."""
    def rows(answer):
        return [{label_title: label, value_title: cell(answer) if cell else None} for label, cell in entries]
    return rows


def addresses(answer):
    rows = []
    for interface in member(answer, "addresses") or []:
        for entry in member(interface, "addr_info") or []:
            if text(member(entry, "family")) == "inet":
                rows.append({"Address": f("local")(entry) + "/" + f("prefixlen")(entry),
                             "Interface": f("ifname")(interface), "Scope": f("scope")(entry)})
    return rows


def ipv6(answer):
    sections = [("addresses", "Address", "address", "iface", "scope"),
                ("routes", "Route", "dst", "dev", "gateway"),
                ("neighbors", "Neighbor", "ip", "dev", "lladdr")]
    rows = []
    for name, kind, address, interface, last in sections:
        rows += array(name, {"Type": lambda e, k=kind: k, "IPv6 Address": f(address),
                             "Interface": f(interface), "Scope / MAC": f(last)})(answer)
    return rows


def log(answer):
    lines = [text(line) for line in member(answer, "lines") or []]
    return [{"#": str(n), "Message": line} for n, line in enumerate((l for l in lines if l), 1)]


def mpls(answer):
    return [{"Subsystem": "MPLS kernel", "State": f("kernel_mpls")(answer),
             "Details": f("platform_labels")(answer) + " labels"},
            {"Subsystem": "LDP", "State": flag("ldpd_running", "Running", "Stopped")(answer),
             "Details": f("routes")(answer)}]


PORTS = {"Port": f("name"), "Type": f("type"), "Bridge / Master": f("master"), "MTU": f("mtu"),
         "MAC Address": f("mac"), "Link": f("operstate")}

# key -> (action, rows from the answer)
VIEWS = {
    "interfaces": ("interfaces", array("interfaces", {
        "F": f("flags"), "Name": f("name"), "Type": f("type"), "MTU": f("mtu"),
        "State": f("operstate"), "Comment": f("comment")})),
    "wireguard": ("interfaces", array("interfaces", PORTS, lambda e: f("info_kind")(e) == "wireguard")),
    "bridge": ("interfaces", array("interfaces", PORTS,
                                   lambda e: f("info_kind")(e) == "bridge" or f("master")(e) != "")),
    "switch": ("interfaces", array("interfaces", PORTS, lambda e: f("type")(e) == "Ethernet")),
    "arp": ("arp_table", array("arp", {
        "F": f("flags"), "IP Address": f("ip"), "MAC Address": f("mac"), "Interface": f("interface"),
        "VRF": f("vrf", "main"), "Bridge Port": f("bridge_port"), "Host Name": f("hostname"),
        "Status": f("status")})),
    "addresses": ("ip", addresses),
    "routes": ("ip", array("routes", {
        "Dst. Address": f("dst", "default"), "Gateway": f("gateway", "connected"), "Interface": f("dev"),
        "Protocol": f("protocol"), "Metric": f("metric", "0")})),
    "dhcp_leases": ("ip", array("dhcp_leases", {
        "Address": f("ip"), "MAC Address": f("mac"), "Host Name": f("hostname"), "Expires": f("expires")})),
    "dns": ("ip", array("dns_servers", {"DNS Server": lambda e: text(e), "Status": lambda e: "Dynamic / Active"})),
    "dhcp_servers": ("dhcp_servers", array("servers", {
        "Pool": f("section"), "Interface": f("interface"), "Start": f("start"), "Limit": f("limit"),
        "Lease Time": f("leasetime"), "Status": flag("ignore", "Disabled", "Active")})),
    "pools": ("ip_pools", array("pools", {
        "Name": f("name"), "Ranges": f("ranges"), "Next Pool": f("next_pool", "none"), "Comment": f("comment")})),
    "firewall": ("fw_zones", array("zones", {
        "Zone": f("name"), "Input": f("input"), "Output": f("output"), "Forward": f("forward"),
        "MASQ": flag("masq", "YES", "no"), "Networks": f("network")})),
    "services": ("ip_services", array("services", {
        "Service": f("name"), "Proto": f("proto", "tcp"), "Listen": f("address"), "Port": f("port"),
        "State": f("state", "LISTEN")})),
    "ipv6": ("ipv6", ipv6),
    "resources": ("system", properties("Property", "Value", [
        ("Hostname", f("hostname", "TessalyOS")), ("Version", f("version", "3.4.15")),
        ("Board / Hardware", f("board")), ("Architecture", f("arch", "x86_64")), ("Kernel", f("kernel")),
        ("Primary MAC", f("mac")), ("CPU Load", None), ("Memory Used / Total", None),
        ("Storage Used / Total", None), ("Uptime", None), ("System Clock", None),
        ("Device ID", f("device_id"))])),
    "clock": ("sys_clock", properties("Property", "Value", [
        ("Clock", None), ("Time zone", f("zonename")), ("NTP", flag("ntp_enabled", "Enabled", "Disabled")),
        ("NTP servers", f("ntp_servers"))])),
    "quickset": ("quickset", properties("Parameter", "Current Value", [
        ("Hostname", f("hostname", "TessalyOS")), ("Management address", f("mgmt_ip")),
        ("Uplink interface", f("uplink_dev")), ("Uplink gateway", f("uplink_gw")), ("LAN IP", f("lan_ip")),
        ("DNS Servers", f("dns"))])),
    "users": ("sys_users", array("users", {
        "F": flag("disabled", "X", ""), "Name": f("username"), "Group": f("group", "read"),
        "Allowed Address": f("allowed_address"), "Comment": f("comment"), "Shell": f("shell")})),
    "packages": ("sys_packages", array("packages", {"Package": f("name"), "Version": f("version")})),
    "files": ("files", array("items", {
        "Name": f("name"), "Type": f("type"), "Modified": f("modified"), "Location": f("dir")})),
    "partition": ("partitions", array("partitions", {
        "Device": f("device"), "Mount": f("mount"), "Size": f("size"), "Used": f("used"),
        "Available": f("avail"), "Use %": f("pct")})),
    "log": ("log", log),
    "netwatch": ("netwatch", array("items", {
        "Host": f("host"), "Status": f("status"), "Interval": f("interval"), "Comment": f("comment")})),
    "ip_scan": ("ip_scan", array("hosts", {
        "IP Address": f("ip"), "MAC Address": f("mac"), "Interface": f("dev"), "State": f("state")})),
    "torch": ("torch", array("flows", {
        "Proto": f("proto"), "Src Address": f("src"), "Dst Address": f("dst"), "Src Port": f("sport"),
        "Dst Port": f("dport")})),
    "ppp": ("ppp", array("servers", {
        "Service": f("service_name"), "Interface": f("interface"), "Default profile": f("default_profile"),
        "MTU": f("max_mtu"), "MRU": f("max_mru")})),
    "ppp_profiles": ("ppp", array("profiles", {
        "Name": f("name"), "Local address": f("local_address"), "Remote address": f("remote_address"),
        "Rate limit": f("rate_limit"), "DNS": f("dns")})),
    "ppp_secrets": ("ppp", array("secrets", {
        "Username": f("username"), "Service": f("service"), "Remote IP": f("remote_ip"),
        "Rate limit": f("rate_limit")})),
    "queues": ("queues", array("queues", {"Name": f("name"), "Interface": f("interface"), "Rate (Mbps)": f("rate_mbps")})),
    "mesh": ("mesh", array("fdb", {"MAC Address": f("mac"), "Bridge Port": f("dev"), "State": f("state")})),
    "mesh_config": ("mesh", array("meshes", {
        "Name": f("name"), "Protocol": f("protocol"), "Ports": f("ports"), "MTU": f("mtu")})),
    "wifi": ("wireless", array("radios", {"Radio": f("name"), "Status": f("status"), "Channel": f("channel")})),
    "mpls": ("mpls", mpls),
    "routing": ("routing", properties("Protocol", "Summary", [
        ("FRR Summary", f("frr_summary")), ("BGP Summary", f("bgp_summary")),
        ("OSPF Neighbors", f("ospf_neighbors"))])),
    "dot1x": ("dot1x", array("entries", {
        "Interface": f("interface"), "Role": f("role"), "Auth Types": f("auth_types"), "RADIUS": f("radius")})),
    "radius": ("radius", array("servers", {
        "Service": f("service"), "Address": f("address"), "Auth Port": f("auth_port", "1812"),
        "Acct Port": f("acct_port", "1813")})),
}


def expected_rows(key):
    action, rows = VIEWS[key]
    return rows(call(action, b"{}") if action == "ip_scan" else call(action))


def read_list(stream):
    lines = stream.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if not lines:
        return [], []
    return lines[0].split("\t"), [line.split("\t") for line in lines[1:]]


def compare(header, live, wanted):
    problems = []
    if len(live) != len(wanted):
        problems.append(f"{len(live)} rows shown, the simulator holds {len(wanted)}")
    for i, (cells, want) in enumerate(zip(live, wanted)):
        for title, value in want.items():
            if value is None:
                continue
            if title not in header:
                return problems + [f"no column {title!r} in {header}"]
            column = header.index(title)
            got = cells[column] if column < len(cells) else ""
            if got != value:
                problems.append(f"row {i} {title}: shows {got!r}, expected {value!r}")
    return problems


def lower(cell):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in cell)


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    # The driver writes UTF-8 whatever the locale says.
    sys.stdin = io.TextIOWrapper(sys.stdin.buffer, encoding="utf-8")
    if command == "token":
        body = json.dumps({"username": os.environ["SIM_USER"], "password": os.environ["SIM_PASSWORD"]})
        print(call("login", body.encode())["token"])
        return 0
    if command == "count":
        print(len(expected_rows(argv[2])))
        return 0
    header, live = read_list(sys.stdin)
    if command == "check":
        problems = compare(header, live, expected_rows(argv[2]))
    elif command == "filtered":
        with open(argv[3], encoding="utf-8") as saved:
            full_header, full = read_list(saved)
        needle = lower(argv[2])
        want = [row for row in full if any(needle in lower(cell) for cell in row)]
        problems = [] if (header, live) == (full_header, want) else [f"shows {live}, expected {want}"]
    elif command == "sorted":
        with open(argv[4], encoding="utf-8") as saved:
            full_header, full = read_list(saved)
        column = full_header.index(argv[2])
        # Python's sort is stable in both directions, as the view's must be. Only columns of
        # letters and digits are sorted here, where a plain case-insensitive order is the locale's.
        want = sorted(full, key=lambda row: lower(row[column]) if column < len(row) else "",
                      reverse=argv[3] == "desc")
        problems = [] if live == want else [f"order {[r[column] for r in live]}, expected {[r[column] for r in want]}"]
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for problem in problems[:12]:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
