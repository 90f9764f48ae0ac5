#!/usr/bin/python3
"""A Modbus RTU slave to try Ovelin against: unit 1 on a serial device.

Holding registers 0..9 read 0x1234, 1, 2, ... 9; a read of register 0
(01 03 00 00 00 01 84 0A) answers 01 03 02 12 34 B5 33.

Usage: /usr/bin/python3 scripts/modbus-slave.py DEVICE [BAUD]   (8N1, default 9600)
Run it with Debian's /usr/bin/python3, which sees the python3-pymodbus package.
"""
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartSerialServer
from pymodbus.transaction import ModbusRtuFramer


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip())
    device = sys.argv[1]
    baud = int(sys.argv[2]) if len(sys.argv) == 3 else 9600
    registers = ModbusSequentialDataBlock(0, [0x1234] + list(range(1, 10)))
    # zero_mode: register 0 is address 0 on the wire, not address 1.
    slave = ModbusSlaveContext(hr=registers, zero_mode=True)
    context = ModbusServerContext(slaves={1: slave}, single=False)
    print(f"Modbus RTU slave, unit 1, on {device} at {baud} 8N1; Ctrl+C ends it", flush=True)
    StartSerialServer(context=context, framer=ModbusRtuFramer, port=device,
                      baudrate=baud, bytesize=8, parity="N", stopbits=1)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
