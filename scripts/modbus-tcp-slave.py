#!/usr/bin/python3
"""A Modbus TCP server to try Ovelin's Modbus TCP option against: unit 1.

Holding registers 0..99 read 0x1234, 1, 2, ... 99 and coils 0..99 read 0
until written; a read of holding register 0 (unit and PDU 01 03 00 00 00 01)
answers 01 03 02 12 34 behind the transaction's MBAP header.

Usage: /usr/bin/python3 scripts/modbus-tcp-slave.py [ADDR:]PORT   (ADDR 127.0.0.1)
Run it with Debian's /usr/bin/python3, which sees the python3-pymodbus package.
"""
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartTcpServer


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip())
    host, _, port = sys.argv[1].rpartition(":")
    host = host or "127.0.0.1"
    # zero_mode: register 0 is address 0 on the wire, not address 1.
    slave = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, [0x1234] + list(range(1, 100))),
                               co=ModbusSequentialDataBlock(0, [0] * 100), zero_mode=True)
    context = ModbusServerContext(slaves={1: slave}, single=False)
    print(f"Modbus TCP server, unit 1, on {host}:{port}; Ctrl+C ends it", flush=True)
    StartTcpServer(context=context, address=(host, int(port)))


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
